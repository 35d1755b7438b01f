#pragma once

#include <string>

// The licence as the runtime shows it: a text licence as it is, an HTML licence as readable text
// that keeps its links (the address after the link's text) and names its pictures.

namespace orvane {

// Plain text of an HTML document: blocks and line breaks become lines, list items get a bullet,
// a link reads "text (address)" unless it is a local anchor or its text is the address, a
// picture reads "[图片：alternative text]", entities are decoded, scripts, styles and comments
// are dropped. Line ends are "\r\n".
std::wstring htmlToText(const std::wstring &html);

// The text of the staged licence file at path: UTF-8 (a byte order mark is dropped; bytes that
// are not UTF-8 are read in the system's code page), through htmlToText when its name ends in
// ".html" or ".htm"; plain line ends become "\r\n". False with an error text when it cannot be
// read.
bool readLicenseText(const std::wstring &path, std::wstring &text, std::wstring &error);

} // namespace orvane
