#include "scene/desktop/DockRenderer.h"

#include "scene/desktop/DesktopArtwork.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <set>

namespace pivora {

namespace DockRenderer {

namespace {

bool isBuiltIn(const std::string& name) {
    const auto& builtIn = DesktopScreenSettings::defaultDockIcons();
    return std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end();
}

QRectF flipped(const Rect& r, double height) {
    return {r.minX(), height - r.maxY(), r.size.width, r.size.height};
}

}  // namespace

std::vector<std::string> validDockIcons(const std::vector<std::string>& icons,
                                        const std::map<std::string, DesktopDockCustomIcon>& customIcons) {
    std::vector<std::string> valid;
    std::set<std::string> seen;
    for (const auto& name : icons) {
        if (!isBuiltIn(name) && !customIcons.count(name)) continue;
        if (seen.insert(name).second) valid.push_back(name);
    }
    return valid;
}

Layout layout(const std::vector<std::string>& icons, const std::map<std::string, DesktopDockCustomIcon>& customIcons,
              double width, double height) {
    Layout result;
    result.names = validDockIcons(icons, customIcons);
    const size_t n = result.names.size();
    std::optional<size_t> k;
    for (size_t i = 0; i < n; ++i)
        if (result.names[i] == "downloads" || result.names[i] == "trash") {
            k = i;
            break;
        }
    const bool hasSeparator = k && *k > 0;
    const double separatorUnits = hasSeparator ? 0.35 : 0;
    const double units = 1.05 * double(n) + 0.28 + separatorUnits;
    const double byWidth = units >= 1 ? 0.84 * width / units : 0.84 * width;
    const double byHeight = 0.064 * height;
    result.tileSize = std::min(byWidth, byHeight);
    result.gap = 0.05 * result.tileSize;
    result.padding = 0.14 * result.tileSize;
    const double separatorWidth = separatorUnits * result.tileSize;
    if (n == 0) return result;
    const double frameWidth = double(n - 1) * result.gap + double(n) * result.tileSize + 2 * result.padding + separatorWidth;
    result.frame = Rect((width - frameWidth) / 2, 0.17 * result.tileSize, frameWidth, 2 * result.padding + result.tileSize);
    for (size_t j = 0; j < n; ++j) {
        double x = result.frame.minX() + result.padding + double(j) * (result.tileSize + result.gap);
        if (hasSeparator && j >= *k) x += separatorWidth;
        result.iconFrames.emplace_back(x, result.frame.minY() + result.padding, result.tileSize, result.tileSize);
    }
    if (hasSeparator)
        result.separator = Rect(result.iconFrames[*k].minX() - (separatorWidth + result.gap) / 2,
                                result.frame.midY() - 0.42 * result.tileSize, std::max(0.018 * result.tileSize, 1.0),
                                0.84 * result.tileSize);
    return result;
}

void draw(QPainter& painter, const DesktopScreenSettings& settings, double width, double height) {
    const Layout l = layout(settings.dockIcons, settings.customDockIcons, width, height);
    if (l.names.empty()) return;
    const QColor ink = desktopLabelColor(settings.appearance);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (l.separator) {
        QColor c = ink;
        c.setAlphaF(0.18f);
        painter.fillRect(flipped(*l.separator, height), c);
    }
    for (size_t i = 0; i < l.names.size(); ++i) {
        const auto& name = l.names[i];
        const QRectF frame = flipped(l.iconFrames[i], height);
        QImage picture;
        if (auto custom = settings.customDockIcons.find(name); custom != settings.customDockIcons.end())
            picture = QImage::fromData(custom->second.pngData.data(), int(custom->second.pngData.size()));
        else
            picture = builtInDockIconImage(name);
        if (!picture.isNull()) painter.drawImage(frame, picture);
        if (name == "finder" || (name == "safari" && settings.showsBrowser)) {
            const double d = 0.055 * l.tileSize;
            QColor c = ink;
            c.setAlphaF(0.65f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            const double yUp = l.frame.minY() + d;
            painter.drawEllipse(QRectF(l.iconFrames[i].minX() + (l.tileSize - d) / 2, height - yUp - d, d, d));
        }
    }
    painter.restore();
}

}  // namespace DockRenderer

}  // namespace pivora
