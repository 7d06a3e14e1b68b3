// The built-in parametric shapes. Each keeps its parameters and rebuilds its vertices when one
// changes, so a caller can, for example, round the corners of a plane that is already on screen.
// Sizes are in scene units and shapes are centred on their node's origin: planes lie in the XY plane
// facing +Z, boxes, cylinders and capsules stand along Y, floors lie in the XZ plane facing +Y.
// Texture coordinates run 0...1 with v growing downwards on each face (images appear upright).
#pragma once

#include "platform/scenegraph/Geometry.h"

#include <functional>

namespace pivora {

class PlaneGeometry : public Geometry {
public:
    PlaneGeometry(double width = 1, double height = 1);
    static std::shared_ptr<PlaneGeometry> make(double width = 1, double height = 1) {
        return std::make_shared<PlaneGeometry>(width, height);
    }
    Kind kind() const override { return Kind::Plane; }
    std::shared_ptr<Geometry> copy() const override;

    double width() const { return m_width; }
    double height() const { return m_height; }
    double cornerRadius() const { return m_cornerRadius; }  // clamped to half the shorter side
    int widthSegmentCount() const { return m_widthSegments; }
    int heightSegmentCount() const { return m_heightSegments; }
    int cornerSegmentCount() const { return m_cornerSegments; }
    void setWidth(double w);
    void setHeight(double h);
    void setCornerRadius(double r);
    void setWidthSegmentCount(int n);
    void setHeightSegmentCount(int n);
    void setCornerSegmentCount(int n);
    // The span of the picture's width the plane shows, left edge to right edge (0 to 1: all of
    // it). Two planes showing 0…0.5 and 0.5…1 split one picture between them.
    double textureStartU() const { return m_textureStartU; }
    double textureEndU() const { return m_textureEndU; }
    void setTextureSpanU(double start, double end);

private:
    void rebuild();
    double m_width, m_height, m_cornerRadius = 0;
    double m_textureStartU = 0, m_textureEndU = 1;
    int m_widthSegments = 1, m_heightSegments = 1, m_cornerSegments = 10;
};

class BoxGeometry : public Geometry {
public:
    BoxGeometry(double width = 1, double height = 1, double length = 1, double chamferRadius = 0);
    static std::shared_ptr<BoxGeometry> make(double width = 1, double height = 1, double length = 1,
                                             double chamferRadius = 0) {
        return std::make_shared<BoxGeometry>(width, height, length, chamferRadius);
    }
    Kind kind() const override { return Kind::Box; }
    std::shared_ptr<Geometry> copy() const override;

    double width() const { return m_width; }
    double height() const { return m_height; }
    double length() const { return m_length; }
    double chamferRadius() const { return m_chamfer; }
    int chamferSegmentCount() const { return m_chamferSegments; }
    void setWidth(double v);
    void setHeight(double v);
    void setLength(double v);
    void setChamferRadius(double v);  // clamped to half the smallest side
    void setChamferSegmentCount(int n);
    // Subdivisions of the flat faces along each side; kept for the box's editors and copies.
    int widthSegmentCount() const { return m_widthSegments; }
    int heightSegmentCount() const { return m_heightSegments; }
    int lengthSegmentCount() const { return m_lengthSegments; }
    void setWidthSegmentCount(int n) { m_widthSegments = n; }
    void setHeightSegmentCount(int n) { m_heightSegments = n; }
    void setLengthSegmentCount(int n) { m_lengthSegments = n; }

private:
    void rebuild();
    double m_width, m_height, m_length, m_chamfer;
    int m_chamferSegments = 5;
    int m_widthSegments = 1, m_heightSegments = 1, m_lengthSegments = 1;
};

class SphereGeometry : public Geometry {
public:
    explicit SphereGeometry(double radius = 0.5);
    static std::shared_ptr<SphereGeometry> make(double radius = 0.5) { return std::make_shared<SphereGeometry>(radius); }
    Kind kind() const override { return Kind::Sphere; }
    std::shared_ptr<Geometry> copy() const override;

    double radius() const { return m_radius; }
    int segmentCount() const { return m_segments; }
    bool isGeodesic() const { return m_geodesic; }
    void setRadius(double r);
    void setSegmentCount(int n);
    void setGeodesic(bool g);

private:
    void rebuild();
    double m_radius;
    int m_segments = 48;
    bool m_geodesic = false;
};

class CylinderGeometry : public Geometry {
public:
    CylinderGeometry(double radius = 0.5, double height = 1);
    static std::shared_ptr<CylinderGeometry> make(double radius = 0.5, double height = 1) {
        return std::make_shared<CylinderGeometry>(radius, height);
    }
    Kind kind() const override { return Kind::Cylinder; }
    std::shared_ptr<Geometry> copy() const override;

    double radius() const { return m_radius; }
    double height() const { return m_height; }
    int radialSegmentCount() const { return m_radialSegments; }
    void setRadius(double r);
    void setHeight(double h);
    void setRadialSegmentCount(int n);

private:
    void rebuild();
    double m_radius, m_height;
    int m_radialSegments = 48;
};

class CapsuleGeometry : public Geometry {
public:
    // height is the whole length, caps included.
    CapsuleGeometry(double capRadius = 0.5, double height = 2);
    static std::shared_ptr<CapsuleGeometry> make(double capRadius = 0.5, double height = 2) {
        return std::make_shared<CapsuleGeometry>(capRadius, height);
    }
    Kind kind() const override { return Kind::Capsule; }
    std::shared_ptr<Geometry> copy() const override;

    double capRadius() const { return m_capRadius; }
    double height() const { return m_height; }
    void setCapRadius(double r);
    void setHeight(double h);

private:
    void rebuild();
    double m_capRadius, m_height;
    int m_radialSegments = 48, m_capSegments = 12;
};

// A floor in the XZ plane. Width or length 0 means endless in that direction; the vertices then
// span a large finite square (floorExtent) so that ordinary drawing and hit tests still work.
class FloorGeometry : public Geometry {
public:
    static constexpr double floorExtent = 1000;

    FloorGeometry();
    static std::shared_ptr<FloorGeometry> make() { return std::make_shared<FloorGeometry>(); }
    Kind kind() const override { return Kind::Floor; }
    std::shared_ptr<Geometry> copy() const override;

    double width() const { return m_width; }
    double length() const { return m_length; }
    double reflectivity() const { return m_reflectivity; }          // default 0.25
    double reflectionFalloffStart() const { return m_falloffStart; }
    double reflectionFalloffEnd() const { return m_falloffEnd; }
    unsigned reflectionCategoryBitMask() const { return m_reflectionMask; }
    double reflectionResolutionScaleFactor() const { return m_resolutionScale; }  // default 0.5
    void setWidth(double w);
    void setLength(double l);
    void setReflectivity(double r) { m_reflectivity = r; touched(); }
    void setReflectionFalloffStart(double v) { m_falloffStart = v; touched(); }
    void setReflectionFalloffEnd(double v) { m_falloffEnd = v; touched(); }
    void setReflectionCategoryBitMask(unsigned m) { m_reflectionMask = m; touched(); }
    void setReflectionResolutionScaleFactor(double v) { m_resolutionScale = v; touched(); }

private:
    void rebuild();
    double m_width = 0, m_length = 0, m_reflectivity = 0.25, m_falloffStart = 0, m_falloffEnd = 0;
    unsigned m_reflectionMask = 0xFFFFFFFFu;
    double m_resolutionScale = 0.5;
};

// A closed outline in the XY plane. Outlines nested an odd number of times inside others are holes.
struct ShapeContour {
    std::vector<glm::vec2> points;  // closed implicitly; no repeated last point needed
};

// Flat shapes extruded along Z (front face at +depth/2, back at −depth/2; depth 0 gives one
// double-sided face). Elements: front, back, sides (sides and back only when depth > 0).
class ShapeGeometry : public Geometry {
public:
    ShapeGeometry(std::vector<ShapeContour> contours = {}, double extrusionDepth = 1);
    static std::shared_ptr<ShapeGeometry> make(std::vector<ShapeContour> contours, double extrusionDepth = 1) {
        return std::make_shared<ShapeGeometry>(std::move(contours), extrusionDepth);
    }
    Kind kind() const override { return Kind::Shape; }
    std::shared_ptr<Geometry> copy() const override;

    const std::vector<ShapeContour>& contours() const { return m_contours; }
    double extrusionDepth() const { return m_depth; }
    void setContours(std::vector<ShapeContour> contours);
    void setExtrusionDepth(double d);

protected:
    void rebuild();
    std::vector<ShapeContour> m_contours;
    double m_depth;
};

struct TextFont {
    std::string family = "Helvetica";
    double pointSize = 36;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const TextFont&, const TextFont&) = default;
};

// Extruded text. The scene graph cannot lay out glyphs itself; the graphics layer installs an
// outline provider (text and font to contours in scene units, y up, baseline at 0). Without one the
// text has no vertices.
class TextGeometry : public ShapeGeometry {
public:
    using OutlineProvider = std::function<std::vector<ShapeContour>(const std::string& text, const TextFont& font,
                                                                    double flatness)>;
    static void setOutlineProvider(OutlineProvider provider);

    TextGeometry(std::string text = {}, double extrusionDepth = 1);
    static std::shared_ptr<TextGeometry> make(std::string text, double extrusionDepth = 1) {
        return std::make_shared<TextGeometry>(std::move(text), extrusionDepth);
    }
    Kind kind() const override { return Kind::Text; }
    std::shared_ptr<Geometry> copy() const override;

    const std::string& string() const { return m_text; }
    const TextFont& font() const { return m_font; }
    double flatness() const { return m_flatness; }  // largest distance of a curve from its polyline
    void setString(std::string text);
    void setFont(TextFont font);
    void setFlatness(double f);

private:
    void relayout();
    std::string m_text;
    TextFont m_font;
    double m_flatness = 0.6;
};

}  // namespace pivora
