#include "model/screens/DesktopScreenSettings.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cctype>

namespace pivora {

namespace {
const std::pair<DesktopScreenPreset, const char*> kPresets[] = {
    {DesktopScreenPreset::none, "none"},
    {DesktopScreenPreset::browserLight, "browserLight"},
    {DesktopScreenPreset::browserDark, "browserDark"},
    {DesktopScreenPreset::window, "window"},
    {DesktopScreenPreset::custom, "custom"}};
const std::pair<DesktopWallpaper, const char*> kWallpapers[] = {
    {DesktopWallpaper::goldenMist, "golden-mist"},   {DesktopWallpaper::midnightGold, "midnight-gold"},
    {DesktopWallpaper::cobaltSilk, "cobalt-silk"},   {DesktopWallpaper::violetDusk, "violet-dusk"},
    {DesktopWallpaper::sageGlass, "sage-glass"},     {DesktopWallpaper::silverSlate, "silver-slate"},
    {DesktopWallpaper::tahoeBlue, "tahoe-blue"},     {DesktopWallpaper::tahoeDawn, "tahoe-dawn"},
    {DesktopWallpaper::tahoeNight, "tahoe-night"},   {DesktopWallpaper::emberRay, "ember-ray"}};
const std::pair<DesktopAppearance, const char*> kAppearances[] = {{DesktopAppearance::light, "light"},
                                                                  {DesktopAppearance::dark, "dark"}};

template <class E, size_t N>
std::string rawOf(E value, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [v, text] : table)
        if (v == value) return text;
    return {};
}

// "system-settings" reads "System Settings".
std::string capitalisedWords(const std::string& raw) {
    std::string out;
    bool startOfWord = true;
    for (char ch : raw) {
        if (ch == '-') {
            out += ' ';
            startOfWord = true;
            continue;
        }
        out += startOfWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        startOfWord = false;
    }
    return out;
}
}  // namespace

std::string rawValue(DesktopScreenPreset value) { return rawOf(value, kPresets); }
std::string rawValue(DesktopWallpaper value) { return rawOf(value, kWallpapers); }
std::string rawValue(DesktopAppearance value) { return rawOf(value, kAppearances); }
std::optional<DesktopScreenPreset> desktopScreenPresetFromRawValue(std::string_view raw) { return rawValueEnum(raw, kPresets); }
std::optional<DesktopWallpaper> desktopWallpaperFromRawValue(std::string_view raw) { return rawValueEnum(raw, kWallpapers); }
std::optional<DesktopAppearance> desktopAppearanceFromRawValue(std::string_view raw) { return rawValueEnum(raw, kAppearances); }

const std::vector<DesktopWallpaper>& allDesktopWallpapers() {
    static const std::vector<DesktopWallpaper> all = [] {
        std::vector<DesktopWallpaper> v;
        for (const auto& [w, text] : kWallpapers) v.push_back(w);
        return v;
    }();
    return all;
}

std::string title(DesktopWallpaper value) { return capitalisedWords(rawValue(value)); }

std::string DesktopWallpaperColor::displayName() const {
    if (red == 0 && green == 0 && blue == 0) return "Black";
    if (red == 1 && green == 1 && blue == 1) return "White";
    return "Color";
}

const std::vector<std::string>& DesktopScreenSettings::defaultDockIcons() {
    static const std::vector<std::string> icons{
        "finder",   "apps",      "safari",    "messages", "mail",      "maps",      "photos",
        "facetime", "phone",     "calendar",  "contacts", "reminders", "notes",     "tv",
        "music",    "games",     "app-store", "iphone-mirroring", "system-settings", "downloads", "trash"};
    return icons;
}

const std::string& DesktopScreenSettings::defaultAddress() {
    static const std::string address = "example.com";
    return address;
}

void DesktopScreenSettings::applyPreset(DesktopScreenPreset newPreset) {
    preset = newPreset;
    customPresetID.reset();
    isEnabled = newPreset != DesktopScreenPreset::none;
    if (newPreset == DesktopScreenPreset::none || newPreset == DesktopScreenPreset::custom) return;
    const bool dark = newPreset == DesktopScreenPreset::browserDark;
    appearance = dark ? DesktopAppearance::dark : DesktopAppearance::light;
    wallpaper = dark ? DesktopWallpaper::midnightGold : DesktopWallpaper::goldenMist;
    wallpaperImage.reset();
    wallpaperColor.reset();
    showsMenuBar = true;
    showsDock = true;
    dockIcons = defaultDockIcons();
    showsBrowser = newPreset != DesktopScreenPreset::window;
    showsTrafficLights = newPreset == DesktopScreenPreset::window;
}

bool deviceNameSupportsDesktopScreen(const std::optional<std::string>& modelName) {
    if (!modelName) return false;
    std::string lower = *modelName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"macbook", "laptop", "notebook", "imac", "mac pro", "monitor", "display", "xdr", "frame"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

std::string dockIconDisplayName(const std::string& identifier,
                                const std::map<std::string, DesktopDockCustomIcon>& customIcons) {
    if (auto it = customIcons.find(identifier); it != customIcons.end()) return it->second.name;
    if (identifier == "facetime") return "FaceTime";
    if (identifier == "iphone-mirroring") return "iPhone Mirroring";
    if (identifier == "app-store") return "App Store";
    if (identifier == "tv") return "TV";
    return capitalisedWords(identifier);
}

void encodeValue(Encoder& encoder, const DesktopWallpaperColor& v) {
    auto c = encoder.keyed();
    c.encode("red", v.red);
    c.encode("green", v.green);
    c.encode("blue", v.blue);
}
DesktopWallpaperColor decodeValue(const Decoder& decoder, CodingTag<DesktopWallpaperColor>) {
    auto c = decoder.keyed();
    return {c.decode<double>("red"), c.decode<double>("green"), c.decode<double>("blue")};
}

void encodeValue(Encoder& encoder, const DesktopWallpaperImage& v) {
    auto c = encoder.keyed();
    c.encode("id", v.id);
    c.encode("name", v.name);
    c.encode("data", v.data);
}
DesktopWallpaperImage decodeValue(const Decoder& decoder, CodingTag<DesktopWallpaperImage>) {
    auto c = decoder.keyed();
    return {c.decode<Uuid>("id"), c.decode<std::string>("name"), c.decode<std::vector<std::uint8_t>>("data")};
}

void encodeValue(Encoder& encoder, const DesktopDockCustomIcon& v) {
    auto c = encoder.keyed();
    c.encode("name", v.name);
    c.encode("pngData", v.pngData);
}
DesktopDockCustomIcon decodeValue(const Decoder& decoder, CodingTag<DesktopDockCustomIcon>) {
    auto c = decoder.keyed();
    return {c.decode<std::string>("name"), c.decode<std::vector<std::uint8_t>>("pngData")};
}

void encodeValue(Encoder& encoder, const DesktopAppearance& v) { encodeRawValue(encoder, v, kAppearances); }
DesktopAppearance decodeValue(const Decoder& decoder, CodingTag<DesktopAppearance>) {
    return decodeRawValue(decoder, kAppearances, "DesktopAppearance");
}

namespace {
struct PresetCoding {
    DesktopScreenPreset value;
};
struct WallpaperCoding {
    DesktopWallpaper value;
};
void encodeValue(Encoder& e, const PresetCoding& v) { encodeRawValue(e, v.value, kPresets); }
PresetCoding decodeValue(const Decoder& d, CodingTag<PresetCoding>) {
    return {decodeRawValue(d, kPresets, "DesktopScreenPreset")};
}
void encodeValue(Encoder& e, const WallpaperCoding& v) { encodeRawValue(e, v.value, kWallpapers); }
WallpaperCoding decodeValue(const Decoder& d, CodingTag<WallpaperCoding>) {
    return {decodeRawValue(d, kWallpapers, "DesktopWallpaper")};
}
}  // namespace

void encodeValue(Encoder& encoder, const DesktopScreenSettings& v) {
    auto c = encoder.keyed();
    c.encode("followsImportedMedia", v.followsImportedMedia);
    c.encode("isEnabled", v.isEnabled);
    c.encode("preset", PresetCoding{v.preset});
    c.encodeIfPresent("customPresetID", v.customPresetID);
    c.encode("wallpaper", WallpaperCoding{v.wallpaper});
    c.encode("showsMenuBar", v.showsMenuBar);
    c.encode("showsDock", v.showsDock);
    c.encode("showsBrowser", v.showsBrowser);
    c.encode("address", v.address);
    c.encode("appearance", v.appearance);
    c.encodeIfPresent("wallpaperColor", v.wallpaperColor);
    c.encodeIfPresent("wallpaperImage", v.wallpaperImage);
    c.encode("dockIcons", v.dockIcons);
    c.encode("customDockIcons", v.customDockIcons);
    c.encode("showsTrafficLights", v.showsTrafficLights);
}

DesktopScreenSettings decodeValue(const Decoder& decoder, CodingTag<DesktopScreenSettings>) {
    auto c = decoder.keyed();
    DesktopScreenSettings v;
    v.followsImportedMedia = c.decodeOr("followsImportedMedia", v.followsImportedMedia);
    v.isEnabled = c.decodeOr("isEnabled", v.isEnabled);
    if (auto p = c.decodeIfPresent<PresetCoding>("preset")) v.preset = p->value;
    v.customPresetID = c.decodeIfPresent<Uuid>("customPresetID");
    if (auto w = c.decodeIfPresent<WallpaperCoding>("wallpaper")) v.wallpaper = w->value;
    v.showsMenuBar = c.decodeOr("showsMenuBar", v.showsMenuBar);
    v.showsDock = c.decodeOr("showsDock", v.showsDock);
    v.showsBrowser = c.decodeOr("showsBrowser", v.showsBrowser);
    v.address = c.decodeOr("address", v.address);
    v.appearance = c.decodeOr("appearance", v.appearance);
    v.wallpaperColor = c.decodeIfPresent<DesktopWallpaperColor>("wallpaperColor");
    v.wallpaperImage = c.decodeIfPresent<DesktopWallpaperImage>("wallpaperImage");
    v.dockIcons = c.decodeOr("dockIcons", v.dockIcons);
    v.customDockIcons = c.decodeOr("customDockIcons", v.customDockIcons);
    v.showsTrafficLights = c.decodeOr("showsTrafficLights", v.showsTrafficLights);
    return v;
}

}  // namespace pivora
