#pragma once

#include <cstdint>
#include <string>

// The install UI's colours: the skin catalog (the tool's catalog.json, compiled into the runtime
// as a resource) read for the skin setup.json names.

namespace orvane {

enum ColorKey : int {
    kBg,
    kTitleBar,
    kTitle,
    kSub,
    kCard,
    kBanner,
    kPathBg,
    kPathBorder,
    kPathText,
    kBrowseBg,
    kBrowseBorder,
    kBrowseText,
    kPrimary,
    kPrimaryText,
    kCancelBg,
    kCancelText,
    kCancelBorder,
    kAccent,
    kFooter,
    kColorCount
};

// The catalog's names of the keys, in the order above.
const char *colorKeyName(ColorKey key);

// Colours as 0xRRGGBB.
struct Skin {
    std::string id;
    std::uint32_t colors[kColorCount];
};

// The colours of skin `id` from the catalog's UTF-8 JSON text. A skin the catalog does not list
// (or an empty id) gives the catalog's default skin; a colour a skin lacks, or one that is not
// "#rrggbb", is painted grey (#888888), as in the form's miniature. False only when the catalog
// itself cannot be read; the skin is then all grey.
bool skinFromCatalog(const std::string &catalogUtf8, const std::string &id, Skin &skin);

// "#rrggbb" to 0xRRGGBB; false for anything else.
bool parseColor(const std::string &text, std::uint32_t &color);

} // namespace orvane
