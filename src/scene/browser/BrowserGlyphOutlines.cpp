#include "scene/browser/BrowserGlyphOutlines.h"

#include "platform/foundation/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pivora {

std::string_view browserGlyphContoursJSON();  // compiled in from the resource

namespace {

QPointF at(const Rect& r, double fx, double fy) { return {r.minX() + fx * r.width(), r.minY() + fy * r.height()}; }

// A path drawn in unit coordinates, scaled by the rectangle's size and moved to its origin.
QPainterPath unitPlaced(const QPainterPath& unit, const Rect& r) {
    QTransform t;
    t.translate(r.minX(), r.minY());
    t.scale(r.width(), r.height());
    QPainterPath placed = t.map(unit);
    placed.setFillRule(Qt::OddEvenFill);
    return placed;
}

QPainterPath searchOutline(const Rect& r) {
    QPainterPath unit;
    unit.addEllipse(QRectF(0, 0.23, 0.74, 0.74));
    unit.moveTo(0.62, 0.35);
    unit.lineTo(0.96, 0.01);
    QPainterPathStroker stroker;
    stroker.setWidth(0.09);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(2);
    // The stroke's pieces overlap; merged, they fill the same under either rule.
    return fitPath(stroker.createStroke(unit).simplified(), r);
}

QPainterPath passwordExtension(const Rect& r) {
    QPainterPath p;
    p.addEllipse(QRectF(0.13, 0.13, 0.74, 0.74));
    p.addEllipse(QRectF(0.255, 0.255, 0.49, 0.49));
    p.moveTo(0.445, 0.3);
    p.lineTo(0.555, 0.3);
    p.cubicTo(0.569, 0.3, 0.58, 0.311, 0.58, 0.325);
    p.lineTo(0.58, 0.45);
    p.lineTo(0.555, 0.475);
    p.lineTo(0.555, 0.495);
    p.lineTo(0.58, 0.52);
    p.lineTo(0.58, 0.695);
    p.cubicTo(0.58, 0.709, 0.569, 0.72, 0.555, 0.72);
    p.lineTo(0.445, 0.72);
    p.cubicTo(0.431, 0.72, 0.42, 0.709, 0.42, 0.695);
    p.lineTo(0.42, 0.6);
    p.lineTo(0.445, 0.575);
    p.lineTo(0.445, 0.555);
    p.lineTo(0.42, 0.53);
    p.lineTo(0.42, 0.325);
    p.cubicTo(0.42, 0.311, 0.431, 0.3, 0.445, 0.3);
    p.closeSubpath();
    return unitPlaced(p, r);
}

QPainterPath passwordExtensionRim(const Rect& r) {
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, 1, 1));
    p.addEllipse(QRectF(0.035, 0.035, 0.93, 0.93));
    return unitPlaced(p, r);
}

QPainterPath chevronDown(const Rect& r) {
    QPainterPath p;
    p.moveTo(at(r, 0, 1));
    p.lineTo(at(r, 0.17777777777777778, 1));
    p.lineTo(at(r, 0.5, 0.3090909090909091));
    p.lineTo(at(r, 0.8222222222222223, 1));
    p.lineTo(at(r, 1, 1));
    p.lineTo(at(r, 0.5, 0));
    p.closeSubpath();
    return p;
}

QPainterPath pageMenu(const Rect& r) {
    QPainterPath p;
    p.addRect(QRectF(r.minX(), r.maxY() - 1, r.width(), 1));
    p.addRect(QRectF(r.minX(), r.maxY() - 0.44 * r.height() - 1, r.width(), 1));
    p.addRect(QRectF(r.minX(), r.maxY() - 0.88 * r.height() - 1, 0.667 * r.width(), 1));
    return p;
}

[[noreturn]] void contourResourceBroken(const std::string& what) {
    std::fprintf(stderr, "The browser glyph contours are broken: %s\n", what.c_str());
    std::abort();
}

}  // namespace

QPainterPath fitPath(const QPainterPath& path, const Rect& r) {
    const QRectF b = path.boundingRect();
    if (!(b.width() > 0) || !(b.height() > 0)) return QPainterPath();
    QTransform t;
    t.translate(r.minX(), r.minY());
    t.scale(r.width() / b.width(), r.height() / b.height());
    t.translate(-b.left(), -b.top());
    QPainterPath fitted = t.map(path);
    fitted.setFillRule(Qt::OddEvenFill);
    return fitted;
}

std::map<std::string, QPainterPath> parseBrowserGlyphContours(std::string_view json) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &error);
    if (error.error != QJsonParseError::NoError) throw Error("malformed JSON: " + error.errorString().toStdString());
    if (!document.isObject()) throw Error("the contours are not a JSON object");
    std::map<std::string, QPainterPath> contours;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string name = it.key().toStdString();
        if (!it.value().isArray()) throw Error("\"" + name + "\" is not a list of path elements");
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const auto& elementValue : it.value().toArray()) {
            const QJsonArray element = elementValue.toArray();
            if (element.isEmpty()) throw Error("\"" + name + "\" has an empty path element");
            std::vector<double> n;
            for (const auto& number : element) {
                if (!number.isDouble()) throw Error("\"" + name + "\" has a path element that is not all numbers");
                n.push_back(number.toDouble());
            }
            if (!std::isfinite(n[0])) throw Error("\"" + name + "\" has a path element of no type");
            const int type = int(n[0]);
            static constexpr std::size_t needed[] = {3, 3, 5, 7, 1};
            if (type < 0 || type > 4) throw Error("\"" + name + "\" has a path element of unknown type " + std::to_string(type));
            if (n.size() < needed[type]) throw Error("\"" + name + "\" has a path element with too few numbers");
            switch (type) {
            case 0: path.moveTo(n[1], n[2]); break;
            case 1: path.lineTo(n[1], n[2]); break;
            case 2: path.quadTo(n[1], n[2], n[3], n[4]); break;
            case 3: path.cubicTo(n[1], n[2], n[3], n[4], n[5], n[6]); break;
            case 4: path.closeSubpath(); break;
            }
        }
        contours[name] = path;
    }
    return contours;
}

const std::map<std::string, QPainterPath>& browserGlyphContours() {
    static const std::map<std::string, QPainterPath> contours = [] {
        try {
            return parseBrowserGlyphContours(browserGlyphContoursJSON());
        } catch (const Error& error) {
            contourResourceBroken(error.what());
        }
    }();
    return contours;
}

QPainterPath browserGlyphOutline(const std::string& name, const Rect& rect) {
    if (name == "search") return searchOutline(rect);
    if (name == "chevron.down.reference") return chevronDown(rect);
    if (name == "password-extension") return passwordExtension(rect);
    if (name == "password-extension-rim") return passwordExtensionRim(rect);
    if (name == "divider") {
        QPainterPath p;
        p.addRect(QRectF(rect.minX(), rect.minY(), rect.width(), rect.height()));
        return p;
    }
    if (name == "page-menu") return pageMenu(rect);
    const auto& contours = browserGlyphContours();
    const auto it = contours.find(name);
    if (it == contours.end()) contourResourceBroken("no contour named \"" + name + "\"");
    return fitPath(it->second, rect);
}

}  // namespace pivora
