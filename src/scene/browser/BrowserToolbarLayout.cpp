#include "scene/browser/BrowserToolbarLayout.h"

#include "scene/browser/BrowserAddressTexture.h"

#include <algorithm>

namespace pivora {

namespace {

const Rect kEmpty{0, 0, 0, 0};

Rect sidebarRect(double w) { return w >= 416 ? Rect{95.5, 8, 64, 36} : kEmpty; }
Rect navigationRect(double w) { return w >= 520 ? Rect{166.5, 8, 74, 36} : kEmpty; }
double actionsWidth(double w) { return w >= 582 ? 112 : 42; }
Rect actionsRect(double w) {
    if (w < 312) return kEmpty;
    const double t = actionsWidth(w);
    return {w - 7.5 - t, 8, t, 36};
}
Rect extensionRect(double w) {
    if (navigationRect(w).isEmpty() || browserTrailingLimit(w) - 291.5 < 208) return kEmpty;
    return {247.5, 8, 37, 36};
}

// Glyphs traced at twice the point size: artwork pixels relative to `origin` on the element.
Rect artwork(const Rect& base, double origin, double x, double y, double w, double h) {
    return {base.minX() + (x - origin) / 2, y / 2, w / 2, h / 2};
}

// The placeholder's width, limited so that it leaves room for the search glyph.
double limitedPlaceholderWidth(const Rect& address) {
    return std::min(browserPlaceholderWidth(), std::max(address.width() - 50, 0.0));
}

}  // namespace

std::string rawValue(BrowserChromeInkRole role) {
    switch (role) {
    case BrowserChromeInkRole::active: return "active";
    case BrowserChromeInkRole::disabled: return "disabled";
    case BrowserChromeInkRole::share: return "share";
    case BrowserChromeInkRole::secondary: return "secondary";
    case BrowserChromeInkRole::separator: return "separator";
    case BrowserChromeInkRole::tabs: return "tabs";
    case BrowserChromeInkRole::extensionRim: return "extensionRim";
    }
    return "active";
}

double browserTrailingLimit(double width) {
    if (width >= 312) return width - 7.5 - actionsWidth(width) - 7;
    return width - 7.5;
}

Rect browserAddressRect(double w) {
    const double leading = std::max({sidebarRect(w).maxX(), navigationRect(w).maxX(), extensionRect(w).maxX()}) + 7;
    const double start = std::max(leading, 91.0);
    const double trailing = browserTrailingLimit(w);
    const double available = trailing - start;
    if (available < 52) return kEmpty;
    const double width = std::min(available, std::max(std::min(available, 208.0), 300 * w / 737));
    double x = std::max((w - width) / 2, start);
    x = std::min(trailing - width, x);
    return {x, 8, width, 36};
}

Rect browserPlaceholderRect(double w) {
    const Rect a = browserAddressRect(w);
    const double p = limitedPlaceholderWidth(a);
    const double searchMaxX = a.midX() - (p + 18) / 2 + 15;
    return {searchMaxX + 6, 8, p, 36};
}

std::vector<BrowserToolbarElement> browserToolbarElements(bool, double w, double h) {
    return {{"BrowserToolbar", {0, 0, w, h}},         {"BrowserGlyphs", {0, 0, w, h}},
            {"BrowserSidebar", sidebarRect(w)},       {"BrowserNavigation", navigationRect(w)},
            {"BrowserExtension", extensionRect(w)},   {"BrowserAddress", browserAddressRect(w)},
            {"BrowserActions", actionsRect(w)}};
}

std::vector<BrowserGlyphPlacement> browserGlyphPlacements(bool hasAddress, double w, double) {
    using R = BrowserChromeInkRole;
    std::vector<BrowserGlyphPlacement> glyphs;
    if (const Rect s = sidebarRect(w); !s.isEmpty()) {
        glyphs.push_back({"sidebar.left", artwork(s, 191, 209, 36, 39, 31), R::active});
        glyphs.push_back({"chevron.down.reference", artwork(s, 191, 273, 47, 18, 11), R::tabs});
    }
    if (const Rect n = navigationRect(w); !n.isEmpty()) {
        glyphs.push_back({"chevron.left", artwork(n, 333, 362, 38, 16, 28), R::disabled});
        glyphs.push_back({"chevron.right", artwork(n, 333, 436, 38, 16, 28), R::disabled});
        glyphs.push_back({"divider", {n.midX() - 0.5, 16, 1, 20}, R::separator});
    }
    if (const Rect e = extensionRect(w); !e.isEmpty()) {
        const Rect ring{e.midX() - 9.5, 16.5, 19, 19};
        glyphs.push_back({"password-extension-rim", ring, R::extensionRim});
        glyphs.push_back({"password-extension", ring, R::secondary});
    }
    if (const Rect a = browserAddressRect(w); !a.isEmpty()) {
        if (hasAddress) {
            glyphs.push_back({"page-menu", {a.minX() + 13, 22, 12, 8.5}, R::secondary});
            glyphs.push_back({"arrow.clockwise", {a.maxX() - 23, 19.5, 11, 13.5}, R::secondary});
        } else {
            const double p = limitedPlaceholderWidth(a);
            glyphs.push_back({"search", {a.midX() - (p + 18) / 2 + 3, 20, 12, 12}, R::secondary});
        }
    }
    if (const Rect c = actionsRect(w); !c.isEmpty()) {
        if (w < 582) {
            glyphs.push_back({"chevron.right.2", {c.midX() - 7, 19, 14, 14}, R::active});
        } else {
            glyphs.push_back({"square.and.arrow.up", artwork(c, 2410, 2435, 32, 29, 37), R::share});
            glyphs.push_back({"plus", artwork(c, 2410, 2505, 38, 27, 27), R::active});
            glyphs.push_back({"square.on.square", artwork(c, 2410, 2575, 34, 35, 35), R::tabs});
        }
    }
    return glyphs;
}

}  // namespace pivora
