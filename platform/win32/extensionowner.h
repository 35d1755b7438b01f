#pragma once

#include <string>

// The Win32 half of the host layer's extension lookup, kept free of Qt so the Windows cross build
// compiles it on its own and a test runs it under wine (tests/win32/test_extensionowner.cpp).

// The program identifier that owns a file extension: the default value of
// HKEY_CLASSES_ROOT\<dottedExt> (for example "txtfile" for ".txt"), with white space trimmed from
// both ends. Only a REG_SZ or REG_EXPAND_SZ value that fits in 1024 bytes counts, and it is read
// up to its first NUL and never expanded. Empty when the key cannot be opened or has no such
// value; it never reports an error otherwise.
std::wstring registeredExtensionOwner(const std::wstring &dottedExt);
