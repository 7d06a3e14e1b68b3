// DesktopScreenSettings: the simulated desktop a computer or monitor screen can show: whether it is
// drawn, the preset it came from, the wallpaper (built-in, plain colour or the user's picture), menu
// bar and dock, a browser-style content window with its address, light or dark appearance, the dock
// icons and the window's traffic lights. A plain value; a device state keeps one per screen id (the
// main screen under "primary"). Every key is optional when read; a missing key keeps the default.
#pragma once

#include "platform/foundation/Uuid.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

enum class DesktopScreenPreset { none, browserLight, browserDark, window, custom };
enum class DesktopWallpaper {
    goldenMist,
    midnightGold,
    cobaltSilk,
    violetDusk,
    sageGlass,
    silverSlate,
    tahoeBlue,
    tahoeDawn,
    tahoeNight,
    emberRay
};
// Light or dark chrome; also the appearance of browser screens.
enum class DesktopAppearance { light, dark };

std::string rawValue(DesktopScreenPreset value);
std::string rawValue(DesktopWallpaper value);
std::string rawValue(DesktopAppearance value);
std::optional<DesktopScreenPreset> desktopScreenPresetFromRawValue(std::string_view raw);
std::optional<DesktopWallpaper> desktopWallpaperFromRawValue(std::string_view raw);
std::optional<DesktopAppearance> desktopAppearanceFromRawValue(std::string_view raw);
const std::vector<DesktopWallpaper>& allDesktopWallpapers();
// "golden-mist" reads "Golden Mist".
std::string title(DesktopWallpaper value);

struct DesktopWallpaperColor {
    double red = 0;  // sRGB components, 0...1
    double green = 0;
    double blue = 0;
    // "Black" for (0, 0, 0), "White" for (1, 1, 1), "Color" otherwise.
    std::string displayName() const;
    friend bool operator==(const DesktopWallpaperColor&, const DesktopWallpaperColor&) = default;
};

struct DesktopWallpaperImage {
    Uuid id;
    std::string name;
    std::vector<std::uint8_t> data;  // the picture file's bytes, kept even when they are no picture
    friend bool operator==(const DesktopWallpaperImage&, const DesktopWallpaperImage&) = default;
};

struct DesktopDockCustomIcon {
    std::string name;
    std::vector<std::uint8_t> pngData;
    friend bool operator==(const DesktopDockCustomIcon&, const DesktopDockCustomIcon&) = default;
};

struct DesktopScreenSettings {
    bool followsImportedMedia = false;
    bool isEnabled = true;
    DesktopScreenPreset preset = DesktopScreenPreset::custom;
    std::optional<Uuid> customPresetID;
    DesktopWallpaper wallpaper = DesktopWallpaper::goldenMist;
    bool showsMenuBar = true;
    bool showsDock = true;
    bool showsBrowser = false;
    std::string address = defaultAddress();
    DesktopAppearance appearance = DesktopAppearance::light;
    std::optional<DesktopWallpaperColor> wallpaperColor;
    std::optional<DesktopWallpaperImage> wallpaperImage;
    std::vector<std::string> dockIcons = defaultDockIcons();
    std::map<std::string, DesktopDockCustomIcon> customDockIcons;
    bool showsTrafficLights = false;

    // The 21 built-in dock identifiers in their default order.
    static const std::vector<std::string>& defaultDockIcons();
    // The placeholder web address of a new content window: a reserved example domain.
    static const std::string& defaultAddress();

    // Sets the settings from a built-in preset (see the .cpp for what each preset changes).
    void applyPreset(DesktopScreenPreset preset);

    friend bool operator==(const DesktopScreenSettings&, const DesktopScreenSettings&) = default;
};

// Whether a device model of that name offers desktop screens (computers and monitors).
bool deviceNameSupportsDesktopScreen(const std::optional<std::string>& modelName);
// The display name of a dock icon identifier, given the custom icons.
std::string dockIconDisplayName(const std::string& identifier,
                                const std::map<std::string, DesktopDockCustomIcon>& customIcons);

void encodeValue(Encoder& encoder, const DesktopWallpaperColor& value);
DesktopWallpaperColor decodeValue(const Decoder& decoder, CodingTag<DesktopWallpaperColor>);
void encodeValue(Encoder& encoder, const DesktopWallpaperImage& value);
DesktopWallpaperImage decodeValue(const Decoder& decoder, CodingTag<DesktopWallpaperImage>);
void encodeValue(Encoder& encoder, const DesktopDockCustomIcon& value);
DesktopDockCustomIcon decodeValue(const Decoder& decoder, CodingTag<DesktopDockCustomIcon>);
void encodeValue(Encoder& encoder, const DesktopAppearance& value);
DesktopAppearance decodeValue(const Decoder& decoder, CodingTag<DesktopAppearance>);
void encodeValue(Encoder& encoder, const DesktopScreenSettings& value);
DesktopScreenSettings decodeValue(const Decoder& decoder, CodingTag<DesktopScreenSettings>);

}  // namespace pivora
