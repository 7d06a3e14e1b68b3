// The browser chrome in relief: the toolbar slab and the window body as extruded outlines with
// rounded corners, three traffic lights as extruded discs with painted surfaces, and the control
// capsules as extruded stadiums carrying their glyphs raised above the face or engraved into it.
// Outlines are built in toolbar points, y up, extruded to depth 1; the presentation scales x and y
// by k = 11.986 / page width, this class sets z scales and positions in scene units.
//
// One relief belongs to one presentation and lives as long as it. It rebuilds only what the new
// size or settings make stale: toolbar and body when the page size changes, discs once, capsules
// when the width or the address flag changes, capsule surfaces when those or the appearance change.
// Main thread.
#pragma once

#include "platform/foundation/Geometry.h"
#include "scene/browser/BrowserToolbarLayout.h"

#include <QPainterPath>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pivora {

class Material;
class Node;
class ShapeGeometry;
struct BrowserDeviceSettings;
struct ImageData;

class BrowserChromeRelief {
public:
    using NodeMap = std::map<std::string, std::shared_ptr<Node>>;

    struct Capsule {
        std::shared_ptr<Node> node;    // the control node; its geometry becomes the capsule shape
        std::shared_ptr<Node> upper;   // "BrowserRelief_upper": the outline perforated by the glyphs
        std::shared_ptr<Node> glyphs;  // "BrowserRelief_ink": one child per ink role
        QPainterPath perforatedPath;
        QPainterPath inkPath;
        Size size;  // (element width, element height + 1) in points
    };

    // What the presentation computed for the page, in scene units.
    struct FrameMetrics {
        double k = 0;              // scene units per point
        double top = 0;            // top edge of the toolbar
        double toolbarHeight = 0;  // 52 points in scene units
        double bodyHeight = 0;
        double centreY = 0;  // of the body
    };

    BrowserChromeRelief();

    // Shapes the toolbar and the body for the page, and the traffic-light discs once.
    void layoutFrame(const NodeMap& nodes, const FrameMetrics& metrics, double width, double toolbarHeight);
    // The painted surface of traffic light 0, 1 or 2; none for other indexes.
    std::shared_ptr<const ImageData> trafficSurface(int index);
    void buildCapsules(const NodeMap& nodes, bool hasAddress, double width, double height);
    // Rebuilds what is stale, colours the inks, puts the surfaces on the tinted capsules, sets every
    // depth and returns the z of the capsules' front face in scene units.
    double update(const NodeMap& nodes, bool hasAddress, const BrowserDeviceSettings& settings, bool dark,
                  const std::set<std::string>& tintedNames, double width, double height);

    // The path flattened to 0.02 points and extruded to depth 1 with the one material.
    static std::shared_ptr<ShapeGeometry> makeShape(const QPainterPath& path, const std::shared_ptr<Material>& material);

    const std::map<std::string, Capsule>& capsules() const { return m_capsules; }
    const std::shared_ptr<Material>& ink(BrowserChromeInkRole role) const { return m_inks.at(role); }
    const std::map<std::string, std::shared_ptr<const ImageData>>& surfaceTextures() const { return m_surfaceTextures; }

private:
    std::map<std::string, Capsule> m_capsules;
    std::optional<Size> m_frameSize;
    bool m_trafficReady = false;
    std::map<int, std::shared_ptr<const ImageData>> m_trafficSurfaces;
    std::optional<double> m_width;
    std::optional<bool> m_hasAddress;
    std::optional<bool> m_surfaceDark;
    std::map<std::string, std::shared_ptr<const ImageData>> m_surfaceTextures;
    std::map<BrowserChromeInkRole, std::shared_ptr<Material>> m_inks;
};

// The relief's depths for a page width and the settings' button and glyph depths (points).
struct BrowserReliefDepths {
    double raise = 0, button = 0, base = 0, front = 0, engrave = 0, face = 0, depth = 0, centreZ = 0;
    double glyphThickness = 0;  // of the glyph layer
};
BrowserReliefDepths browserReliefDepths(double buttonDepth, double glyphDepth, double k);

}  // namespace pivora
