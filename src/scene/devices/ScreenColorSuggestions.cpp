#include "scene/devices/ScreenColorSuggestions.h"

#include "state/services/StateHooks.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pivora {

ScreenColorSuggestions::~ScreenColorSuggestions() {
    for (const auto& request : m_requests) request->removeObserver(this);
}

void ScreenColorSuggestions::update(const std::vector<std::shared_ptr<const ScreenImagePaletteRequest>>& given) {
    std::vector<std::shared_ptr<ScreenImagePaletteRequest>> unique;
    std::set<const ScreenImagePaletteRequest*> seen;
    for (const auto& request : given)
        // Requests are shared by their owners; this object only starts and observes them.
        if (request && seen.insert(request.get()).second)
            unique.push_back(std::const_pointer_cast<ScreenImagePaletteRequest>(request));
    if (unique == m_requests) return;
    for (const auto& old : m_requests) old->removeObserver(this);
    m_requests = std::move(unique);
    republish();
    std::weak_ptr<ScreenColorSuggestions> weakSelf = weak_from_this();
    for (const auto& request : m_requests) {
        request->start();
        const ScreenImagePaletteRequest* key = request.get();
        std::weak_ptr<ScreenImagePaletteRequest> weakRequest = request;
        request->observe(this, [weakSelf, weakRequest, key](const std::optional<ScreenImagePalette>&) {
            auto self = weakSelf.lock();
            if (self && !weakRequest.expired()) self->paletteDidArrive(key);
        });
    }
}

void ScreenColorSuggestions::paletteDidArrive(const ScreenImagePaletteRequest* request) {
    const bool listed = std::any_of(m_requests.begin(), m_requests.end(), [&](const auto& r) { return r.get() == request; });
    if (listed) republish();
}

void ScreenColorSuggestions::republish() {
    std::vector<ScreenImagePalette> results;
    for (const auto& request : m_requests)
        if (request->completed() && request->result()) results.push_back(*request->result());
    palettes = std::move(results);
}

namespace {

// The hue of an sRGB colour, 0...1, as a colour picker reads it.
double hueComponent(const Color& color) {
    const double r = color.red, g = color.green, b = color.blue;
    const double maxC = std::max({r, g, b}), minC = std::min({r, g, b}), delta = maxC - minC;
    if (delta <= 0) return 0;
    double h = maxC == r ? std::fmod((g - b) / delta, 6.0) : maxC == g ? (b - r) / delta + 2 : (r - g) / delta + 4;
    h /= 6;
    return h < 0 ? h + 1 : h;
}

}  // namespace

std::vector<Color> ScreenColorSuggestions::colors() const {
    const auto& all = palettes.get();
    size_t ranks = 0;
    for (const auto& p : all) ranks = std::max(ranks, p.suggestions.size());
    std::vector<Color> merged;
    for (size_t i = 0; i < ranks; ++i)
        for (const auto& p : all)
            if (i < p.suggestions.size() && std::find(merged.begin(), merged.end(), p.suggestions[i]) == merged.end())
                merged.push_back(p.suggestions[i]);

    struct Kept {
        Color color;
        ScreenPaletteLab lab;
        int sector;
        size_t number;
    };
    std::vector<Kept> kept;
    for (const auto& color : merged) {
        const ScreenPaletteLab lab(color);
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const Kept& k) {
            return k.lab.distance(lab) < 0.035 && std::abs(k.color.alpha - color.alpha) < 0.01;
        });
        if (duplicate) continue;
        int sector = 12;
        // Suggestions are sRGB colours (palettes sample pictures converted to sRGB).
        if (lab.chroma() >= 0.025) sector = int(std::floor(hueComponent(color) * 12 + 0.5)) % 12;
        kept.push_back({color, lab, sector, kept.size()});
        if (kept.size() == 16) break;
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.sector != b.sector) return a.sector < b.sector;
        if (a.lab.l != b.lab.l) return a.lab.l < b.lab.l;
        return a.number < b.number;
    });
    std::vector<Color> result;
    for (const auto& k : kept) result.push_back(k.color);
    return result;
}

void installScreenColorSuggestions() {
    StateHooks::shared().makeScreenColorSuggestions = [] { return ScreenColorSuggestions::make(); };
}

}  // namespace pivora
