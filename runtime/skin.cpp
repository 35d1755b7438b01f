/*
 * Picks one skin from the catalog's JSON and turns its colour strings into numbers.
 * skinFromCatalog paints everything grey first, selects a skin through findSkin, then lets
 * parseColor overwrite the entries that are valid, so each early exit still leaves usable colours.
 */
#include "runtime/skin.h"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

// Indexed by ColorKey, so the order must match the enum. A forgotten name would still compile and
// leave a null pointer at the end.
const char *const keyNames[kColorCount] = {
    "bg",         "titleBar", "title",   "sub",         "card",     "banner",     "pathBg",
    "pathBorder", "pathText", "browseBg", "browseBorder", "browseText", "primary", "primaryText",
    "cancelBg",   "cancelText", "cancelBorder", "accent", "footer"};

const std::uint32_t kFallbackColor = 0x888888;

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const nlohmann::json *findSkin(const nlohmann::json &skins, const std::string &id) {
    const nlohmann::json *found = nullptr;
    for (const nlohmann::json &skin : skins) {
        // As in the form's chooser, a later skin with the same id wins.
        if (!skin.is_object())
            continue;
        // value() throws on anything but an object, hence the check above.
        const nlohmann::json skinId = skin.value("id", nlohmann::json());
        if (skinId.is_string() && skinId.get<std::string>() == id)
            found = &skin;
    }
    return found;
}

} // namespace

const char *colorKeyName(ColorKey key) {
    return key >= 0 && key < kColorCount ? keyNames[key] : "";
}

// Writes color on success only, which lets skinFromCatalog keep its grey. "#1a2b3c" accumulates
// digit by digit to 0x1A2B3C.
bool parseColor(const std::string &text, std::uint32_t &color) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    std::uint32_t value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    color = value;
    return true;
}

bool skinFromCatalog(const std::string &catalogUtf8, const std::string &id, Skin &skin) {
    for (std::uint32_t &color : skin.colors)
        color = kFallbackColor;
    skin.id.clear();
    const nlohmann::json catalog = nlohmann::json::parse(catalogUtf8, nullptr, false);
    if (catalog.is_discarded() || !catalog.is_object())
        return false;
    // value() returns a copy; chosen points into it, so skins must outlive every use of chosen.
    const nlohmann::json skins = catalog.value("skins", nlohmann::json::array());
    if (!skins.is_array())
        return false;
    const nlohmann::json *chosen = id.empty() ? nullptr : findSkin(skins, id);
    if (!chosen) {
        const nlohmann::json defaultId = catalog.value("default", nlohmann::json("snow"));
        // A missing or non-string default falls back to "snow"; if that is not listed either, the
        // first skin is taken.
        chosen = findSkin(skins, defaultId.is_string() ? defaultId.get<std::string>() : std::string("snow"));
    }
    if (!chosen && !skins.empty() && skins[0].is_object())
        chosen = &skins[0];
    if (!chosen)
        return false;
    const nlohmann::json chosenId = chosen->value("id", nlohmann::json());
    skin.id = chosenId.is_string() ? chosenId.get<std::string>() : std::string();
    const nlohmann::json colors = chosen->value("colors", nlohmann::json::object());
    if (!colors.is_object())
        return true;
    for (int key = 0; key < kColorCount; ++key) {
        const auto value = colors.find(keyNames[key]);
        if (value != colors.end() && value->is_string())
            parseColor(value->get<std::string>(), skin.colors[key]);
    }
    return true;
}

} // namespace orvane
