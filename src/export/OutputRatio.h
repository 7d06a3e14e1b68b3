// AspectRatio: the shape of a document's canvas and its exports: a display name, a width and a
// height, the platform or store it is meant for and whether it is turned by 90 degrees. The document
// state holds one (shared_ptr) and stores it in the document archive with keyed coding (see
// export/ExportArchiving.h). Identity is the text `id()`, not the object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivora {

enum class AspectCategory : std::int64_t {
    generic,
    appStoreIphone,
    appStoreIpad,
    appStoreOther,
    social,
    youtube,
    instagram,
    facebook,
    tiktok,
    linkedin,
    x,
    pinterest,
    snapchat,
    appPreviewIphone,
    appPreviewIpad,
    appPreviewOther
};
std::optional<AspectCategory> aspectCategoryFromRawValue(std::int64_t raw);  // 0...15
std::string displayName(AspectCategory category);
const std::vector<AspectCategory>& allAspectCategories();
// The six App Store categories (their movie exports carry a silent audio track).
bool isAppStoreCategory(AspectCategory category);

enum class AspectRatioType : std::int64_t {
    screen,
    dribbble,
    square,
    xsmax,
    xs,
    iPhone6Plus,
    iPhone6S,
    iPhoneSE,
    iPadPro1293rd,
    iPadPro1292nd,
    iPad11inchPro,
    iPad105Pro,
    iPad97Mini,
    appleTV,
    mac,
    custom
};
std::optional<AspectRatioType> aspectRatioTypeFromRawValue(std::int64_t raw);  // 0...15

class AspectRatio {
public:
    AspectRatio(std::string displayName, std::optional<std::string> snapshotFilename, std::optional<AspectRatioType> type,
                double width, double height, bool forceSnapshotSize, AspectCategory category, bool flipped);

    std::string displayName;
    std::optional<std::string> snapshotFilename;
    std::optional<AspectRatioType> type;
    double width = 0;
    double height = 0;
    bool forceSnapshotSize = false;  // exports use exactly width x height pixels
    AspectCategory category = AspectCategory::generic;
    bool flipped = false;            // width and height exchanged

    // displayName, "f" or "n", the category's raw value, width, "x", height (60 written 60.0).
    std::string id() const;
    // The name of the icon image ("Service-youtube"), none for `generic`.
    std::optional<std::string> iconImageName() const;

    // "2000x100" (lower-case x, numbers 10...20000, blanks around them allowed) gives a forced custom
    // size named "Custom"; anything else gives none.
    static std::shared_ptr<AspectRatio> fromCustomSizeText(std::string_view text);
};

}  // namespace pivora
