#include "scene/browser/BrowserChromeRelief.h"

#include "model/materials/MaterialContentsApplying.h"
#include "model/screens/BrowserDeviceSettings.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/browser/BrowserGlyphOutlines.h"
#include "scene/browser/ChromeSurfacePainters.h"

#include <QImage>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

namespace {

constexpr double kKappa = 0.55228475;
constexpr double kToolbarCornerRadius = 15.5;
constexpr double kBodyHalfWidth = 6.008;
constexpr double kBodyBottomRadius = 0.128;
constexpr double kFlatness = 0.02;
const char* const kReliefPrefix = "BrowserRelief_";

const TrafficLightColours kTrafficColours[3] = {
    {{252, 106, 96}, {242, 141, 134}, {195, 0, 0}},
    {{255, 192, 48}, {251, 209, 68}, {190, 124, 0}},
    {{91, 203, 36}, {169, 219, 152}, {42, 146, 0}},
};

std::shared_ptr<Node> nodeNamed(const BrowserChromeRelief::NodeMap& nodes, const std::string& name) {
    const auto it = nodes.find(name);
    return it == nodes.end() ? nullptr : it->second;
}

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

Color inkColour(BrowserChromeInkRole role, bool dark) {
    using R = BrowserChromeInkRole;
    switch (role) {
    case R::active: return dark ? Color::white(0.9) : Color::white(0);
    case R::disabled: return dark ? Color::white(0.49) : Color::srgb(164.0 / 255, 165.0 / 255, 165.0 / 255);
    case R::share: return dark ? Color::white(0.49) : Color::white(176.0 / 255);
    case R::secondary: return dark ? Color::white(0.72) : Color::white(121.0 / 255);
    case R::separator: return dark ? Color::white(0.4) : Color::srgb(184.0 / 255, 185.0 / 255, 185.0 / 255);
    case R::tabs: return dark ? Color::white(0.9) : Color::white(37.0 / 255);
    case R::extensionRim: return dark ? Color::white(0.5) : Color::white(180.0 / 255);
    }
    return Color::white(0);
}

// Replaces the node's geometry by the path's shape, keeping the old geometry's materials.
void reshape(const std::shared_ptr<Node>& node, const QPainterPath& path, double zScale, double z) {
    if (!node || !node->geometry()) return;
    auto materials = node->geometry()->materials();
    auto shape = BrowserChromeRelief::makeShape(path, nullptr);
    shape->setMaterials(std::move(materials));
    node->setGeometry(shape);
    auto scale = node->scale();
    node->setScale({scale.x, scale.y, float(zScale)});
    auto position = node->position();
    node->setPosition({position.x, position.y, float(z)});
}

QPainterPath toolbarOutline(double width) {
    const double half = width / 2, r = std::min(half, kToolbarCornerRadius), k = kKappa * r;
    QPainterPath p;
    p.moveTo(-half, -26);
    p.lineTo(half, -26);
    p.lineTo(half, 26 - r);
    p.cubicTo(half, 26 - r + k, half - r + k, 26, half - r, 26);
    p.lineTo(r - half, 26);
    p.cubicTo(r - half - k, 26, -half, 26 - r + k, -half, 26 - r);
    p.closeSubpath();
    return p;
}

QPainterPath bodyOutline(double width, double bodyHeight, double k) {
    const double half = width / 2, r = std::min(half, kToolbarCornerRadius), kr = kKappa * r;
    const double bw = kBodyHalfWidth / k, rb = kBodyBottomRadius / k;
    const double yb = -bodyHeight / 2, yt = bodyHeight / 2, yTB = yt - 52;
    const double ry = std::min(yTB - yb, rb);
    QPainterPath p;
    p.moveTo(rb - bw, yb);
    p.lineTo(bw - rb, yb);
    p.cubicTo(bw - rb + kKappa * rb, yb, bw, yb + ry - kKappa * ry, bw, yb + ry);
    p.lineTo(bw, yTB);
    p.lineTo(half, yTB);
    p.lineTo(half, yt - r);
    p.cubicTo(half, yt - r + kr, half - r + kr, yt, half - r, yt);
    p.lineTo(r - half, yt);
    p.cubicTo(r - half - kr, yt, -half, yt - r + kr, -half, yt - r);
    p.lineTo(-half, yTB);
    p.lineTo(-bw, yTB);
    p.lineTo(-bw, yb + ry);
    p.cubicTo(-bw, yb + ry - kKappa * ry, rb - bw - kKappa * rb, yb, rb - bw, yb);
    p.closeSubpath();
    return p;
}

std::shared_ptr<Node> shapeNode(const std::string& name, const QPainterPath& path, const std::shared_ptr<Material>& material) {
    return Node::make(BrowserChromeRelief::makeShape(path, material), name);
}

}  // namespace

BrowserReliefDepths browserReliefDepths(double buttonDepth, double glyphDepth, double k) {
    BrowserReliefDepths d;
    d.raise = finiteOrZero(glyphDepth) * k;
    d.button = finiteOrZero(buttonDepth) * k;
    d.base = std::max(1.25 * k + 0.038, 0.06);
    d.front = d.button + d.base;
    d.engrave = d.raise <= 0 ? -d.raise : 0;
    d.face = d.front - d.engrave;
    d.depth = std::max(d.base - 0.026, d.face - 0.026);
    d.depth = std::max(d.depth, 4 * std::numeric_limits<double>::epsilon() * std::max(std::abs(d.front), std::abs(d.raise)));
    d.centreZ = d.face - d.depth / 2;
    d.glyphThickness = std::max(d.raise, 0.00005);
    return d;
}

BrowserChromeRelief::BrowserChromeRelief() {
    for (auto role : allBrowserChromeInkRoles) {
        auto material = Material::make();
        material->setName("BrowserVectorInk_" + rawValue(role));
        material->roughness()->setContents(0.65);
        material->setDoubleSided(true);
        m_inks[role] = material;
    }
}

std::shared_ptr<ShapeGeometry> BrowserChromeRelief::makeShape(const QPainterPath& path,
                                                              const std::shared_ptr<Material>& material) {
    // Flattened in a finer space so that no curve strays more than the flatness from its polyline.
    constexpr double fine = 0.5 / kFlatness;
    std::vector<ShapeContour> contours;
    for (const QPolygonF& polygon : path.toSubpathPolygons(QTransform::fromScale(fine, fine))) {
        ShapeContour contour;
        for (const QPointF& p : polygon) {
            const glm::vec2 point(float(p.x() / fine), float(p.y() / fine));
            if (contour.points.empty() || contour.points.back() != point) contour.points.push_back(point);
        }
        while (contour.points.size() > 1 && contour.points.front() == contour.points.back()) contour.points.pop_back();
        if (contour.points.size() >= 3) contours.push_back(std::move(contour));
    }
    auto shape = ShapeGeometry::make(std::move(contours), 1);
    if (material) shape->setMaterials({material});
    return shape;
}

void BrowserChromeRelief::layoutFrame(const NodeMap& nodes, const FrameMetrics& metrics, double width, double) {
    const double bodyH = metrics.bodyHeight / metrics.k;
    const Size frame{width, bodyH};
    if (m_frameSize != frame) {
        m_frameSize = frame;
        reshape(nodeNamed(nodes, "BrowserToolbar"), toolbarOutline(width), 0.041, 0.0175);
        reshape(nodeNamed(nodes, "BrowserBody"), bodyOutline(width, bodyH, metrics.k), 0.076, -0.03);
    }
    if (!m_trafficReady) {
        m_trafficReady = true;
        QPainterPath disc;
        disc.addEllipse(QRectF(-7, -7, 14, 14));
        for (int i = 0; i < 3; ++i) {
            auto node = nodeNamed(nodes, "TrafficLight" + std::to_string(i));
            if (!node || !node->geometry()) continue;
            reshape(node, disc, 0.026, 0.055);
            node->setEulerAngles({0, 0, 0});
        }
    }
}

std::shared_ptr<const ImageData> BrowserChromeRelief::trafficSurface(int index) {
    if (auto it = m_trafficSurfaces.find(index); it != m_trafficSurfaces.end()) return it->second;
    if (index < 0 || index > 2) return nullptr;
    const auto image = paintTrafficLightSurface(kTrafficColours[index]);
    if (!image) return nullptr;
    auto data = imageDataFromImage(*image, "traffic light " + std::to_string(index));
    m_trafficSurfaces[index] = data;
    return data;
}

void BrowserChromeRelief::buildCapsules(const NodeMap& nodes, bool hasAddress, double width, double height) {
    m_capsules.clear();
    const auto placements = browserGlyphPlacements(hasAddress, width, height);
    for (const auto& [name, rect] : browserToolbarElements(hasAddress, width, height)) {
        if (name == "BrowserToolbar" || name == "BrowserGlyphs" || rect.isEmpty()) continue;
        auto node = nodeNamed(nodes, name);
        if (!node || !node->geometry() || !node->geometry()->firstMaterial()) continue;
        auto material = node->geometry()->firstMaterial();
        for (const auto& child : std::vector(node->childNodes()))
            if (child->name().rfind(kReliefPrefix, 0) == 0) child->removeFromParentNode();

        const double w = rect.width(), h = rect.height() + 1;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(-w / 2, -h / 2, w, h), h / 2, h / 2);
        QPainterPath ink;
        ink.setFillRule(Qt::OddEvenFill);
        std::map<BrowserChromeInkRole, QPainterPath> byRole;
        for (const auto& g : placements) {
            const Point centre{g.rect.midX(), g.rect.midY()};
            if (!rect.contains(centre)) continue;
            const Rect local{g.rect.minX() - rect.midX(), rect.midY() - g.rect.maxY(), g.rect.width(), g.rect.height()};
            const QPainterPath glyph = browserGlyphOutline(g.glyph, local);
            ink.addPath(glyph);
            auto [it, added] = byRole.try_emplace(g.role);
            if (added) it->second.setFillRule(Qt::OddEvenFill);
            it->second.addPath(glyph);
        }
        QPainterPath perforated = outline;
        perforated.setFillRule(Qt::OddEvenFill);
        perforated.addPath(ink);

        node->setGeometry(makeShape(outline, material));
        auto upper = shapeNode(std::string(kReliefPrefix) + "upper", perforated, material);
        auto glyphs = Node::make(std::string(kReliefPrefix) + "ink");
        for (auto role : allBrowserChromeInkRoles) {
            const auto path = byRole.find(role);
            if (path == byRole.end()) continue;
            glyphs->addChildNode(shapeNode(std::string(kReliefPrefix) + "ink_" + rawValue(role), path->second, m_inks[role]));
        }
        node->addChildNode(upper);
        node->addChildNode(glyphs);
        m_capsules[name] = Capsule{node, upper, glyphs, perforated, ink, Size{w, h}};
    }
}

double BrowserChromeRelief::update(const NodeMap& nodes, bool hasAddress, const BrowserDeviceSettings& settings,
                                   bool dark, const std::set<std::string>& tintedNames, double width, double height) {
    if (m_width != width || m_hasAddress != hasAddress) {
        buildCapsules(nodes, hasAddress, width, height);
        m_width = width;
        m_hasAddress = hasAddress;
        m_surfaceTextures.clear();
    }
    const double k = 11.986 / width;
    if (m_surfaceDark != dark) {
        m_surfaceTextures.clear();
        m_surfaceDark = dark;
    }
    const bool lit = std::isfinite(settings.glyphDepth) && settings.glyphDepth != 0;
    for (const auto& [role, material] : m_inks) {
        material->setLightingModel(lit ? LightingModel::PhysicallyBased : LightingModel::Constant);
        material->diffuse()->setContents(inkColour(role, dark));
    }
    const auto d = browserReliefDepths(settings.buttonDepth, settings.glyphDepth, k);
    const float upperScale = float(std::max(d.engrave, 0.000001) / d.depth);
    const float upperZ = float(0.5 + d.engrave / 2 / d.depth);
    const float glyphScale = float(d.glyphThickness / d.depth);
    const float glyphZ = float(0.5 + (d.glyphThickness / 2 + 0.00005) / d.depth);

    for (auto& [name, c] : m_capsules) {
        if (tintedNames.count(name)) {
            auto it = m_surfaceTextures.find(name);
            if (it == m_surfaceTextures.end()) {
                const double s = std::min(4096 / std::max(c.size.width, c.size.height), 4.0);
                if (auto image = paintCapsuleSurface(dark, c.size.width, c.size.height, s))
                    it = m_surfaceTextures.emplace(name, imageDataFromImage(*image, name + " surface")).first;
            }
            if (it != m_surfaceTextures.end() && c.node->geometry() && c.node->geometry()->firstMaterial())
                c.node->geometry()->firstMaterial()->diffuse()->setContents(it->second);
        }
        c.node->setScale({float(k), float(k), float(d.depth)});
        const auto position = c.node->position();
        c.node->setPosition({position.x, position.y, float(d.centreZ)});
        c.upper->setHidden(d.engrave == 0);
        c.upper->setScale({1, 1, upperScale});
        c.upper->setPosition({0, 0, upperZ});
        c.glyphs->setScale({1, 1, glyphScale});
        c.glyphs->setPosition({0, 0, glyphZ});
    }
    return d.front;
}

}  // namespace pivora
