#include "export/OutputRatio.h"

#include "platform/foundation/Log.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace pivora {

std::optional<AspectCategory> aspectCategoryFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 15) return std::nullopt;
    return static_cast<AspectCategory>(raw);
}

std::string displayName(AspectCategory category) {
    static const char* names[] = {"Flexible",
                                  "App Store screenshots — iPhone",
                                  "App Store screenshots — iPad",
                                  "App Store screenshots — Other",
                                  "Other social",
                                  "YouTube",
                                  "Instagram",
                                  "Facebook",
                                  "TikTok",
                                  "LinkedIn",
                                  "X (Twitter)",
                                  "Pinterest",
                                  "Snapchat",
                                  "App Store video previews — iPhone",
                                  "App Store video previews — iPad",
                                  "App Store video previews — Other"};
    return names[static_cast<int>(category)];
}

const std::vector<AspectCategory>& allAspectCategories() {
    static const std::vector<AspectCategory> all = [] {
        std::vector<AspectCategory> v;
        for (int i = 0; i <= 15; ++i) v.push_back(static_cast<AspectCategory>(i));
        return v;
    }();
    return all;
}

bool isAppStoreCategory(AspectCategory c) {
    using C = AspectCategory;
    return c == C::appStoreIphone || c == C::appStoreIpad || c == C::appStoreOther || c == C::appPreviewIphone ||
           c == C::appPreviewIpad || c == C::appPreviewOther;
}

std::optional<AspectRatioType> aspectRatioTypeFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 15) return std::nullopt;
    return static_cast<AspectRatioType>(raw);
}

AspectRatio::AspectRatio(std::string displayName, std::optional<std::string> snapshotFilename,
                         std::optional<AspectRatioType> type, double width, double height, bool forceSnapshotSize,
                         AspectCategory category, bool flipped)
    : displayName(std::move(displayName)),
      snapshotFilename(std::move(snapshotFilename)),
      type(type),
      width(width),
      height(height),
      forceSnapshotSize(forceSnapshotSize),
      category(category),
      flipped(flipped) {}

std::string AspectRatio::id() const {
    return displayName + (flipped ? "f" : "n") + std::to_string(static_cast<std::int64_t>(category)) +
           shortestDoubleText(width) + "x" + shortestDoubleText(height);
}

std::optional<std::string> AspectRatio::iconImageName() const {
    using C = AspectCategory;
    if (isAppStoreCategory(category)) return "Service-app-store-connect";
    switch (category) {
    case C::generic: return std::nullopt;
    case C::social: return "Service-dribbble";
    case C::youtube:
        return displayName.find("Shorts") != std::string::npos ? "Service-youtube-shorts" : "Service-youtube";
    case C::instagram:
        return displayName.find("Reel") != std::string::npos ? "Service-instagram-reels" : "Service-instagram";
    case C::facebook: return "Service-facebook";
    case C::tiktok: return "Service-tiktok";
    case C::linkedin: return "Service-linkedin";
    case C::x: return "Service-x";
    case C::pinterest: return "Service-pinterest";
    case C::snapchat: return "Service-snapchat";
    default: return std::nullopt;
    }
}

namespace {
std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
std::optional<std::int64_t> strictInteger(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -value : value;
}
}  // namespace

std::shared_ptr<AspectRatio> AspectRatio::fromCustomSizeText(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (true) {
        const size_t at = text.find('x', from);
        pieces.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    if (pieces.size() != 2) return nullptr;
    auto w = strictInteger(trimmed(pieces[0]));
    auto h = strictInteger(trimmed(pieces[1]));
    if (!w || !h || *w < 10 || *w > 20000 || *h < 10 || *h > 20000) return nullptr;
    return std::make_shared<AspectRatio>("Custom", std::nullopt, std::nullopt, static_cast<double>(*w),
                                         static_cast<double>(*h), true, AspectCategory::generic, false);
}

}  // namespace pivora
