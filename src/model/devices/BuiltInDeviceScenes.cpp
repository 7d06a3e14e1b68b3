#include "model/devices/BuiltInDeviceScenes.h"

#include "platform/foundation/Error.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }

std::shared_ptr<Material> pbr(const std::string& name, Color color, double metalness, double roughness) {
    auto m = Material::make();
    m->setName(name);
    m->setLightingModel(LightingModel::PhysicallyBased);
    m->diffuse()->setContents(color);
    m->metalness()->setContents(metalness);
    m->roughness()->setContents(roughness);
    return m;
}

std::shared_ptr<Material> screenMaterial(const std::string& name) {
    auto m = Material::make();
    m->setName(name);
    m->setLightingModel(LightingModel::Constant);
    m->diffuse()->setContents(Color::white(0.02));
    return m;
}

std::shared_ptr<Material> glassMaterial(const std::string& name) {
    auto m = pbr(name, Color::white(1, 0.08), 0, 0.04);
    m->setTransparency(0.12);
    return m;
}

std::shared_ptr<Material> shadowMaterial() {
    auto m = Material::make();
    m->setName("Shadow");
    m->setLightingModel(LightingModel::Constant);
    m->diffuse()->setContents(Color::white(0, 0.35));
    m->setWritesToDepthBuffer(false);
    return m;
}

// A rectangle with rounded corners, centred on the origin, counter-clockwise.
ShapeContour roundedRect(double width, double height, double radius) {
    radius = std::clamp(radius, 0.0, std::min(width, height) / 2);
    ShapeContour contour;
    const int steps = radius > 0 ? 12 : 0;
    const double hx = width / 2 - radius, hy = height / 2 - radius;
    const double cx[4] = {hx, -hx, -hx, hx}, cy[4] = {hy, hy, -hy, -hy};
    for (int corner = 0; corner < 4; ++corner) {
        const double start = corner * kPi / 2;
        for (int i = 0; i <= steps; ++i) {
            const double a = start + (steps ? (kPi / 2) * i / steps : 0);
            contour.points.push_back({float(cx[corner] + radius * std::cos(a)), float(cy[corner] + radius * std::sin(a))});
        }
    }
    return contour;
}

std::shared_ptr<Node> child(const std::shared_ptr<Node>& parent, const std::string& name,
                            std::shared_ptr<Geometry> geometry = nullptr, glm::vec3 position = glm::vec3(0)) {
    auto node = geometry ? Node::make(std::move(geometry), name) : Node::make(name);
    node->setPosition(position);
    parent->addChildNode(node);
    return node;
}

std::shared_ptr<PlaneGeometry> plane(double width, double height, double radius, std::shared_ptr<Material> material) {
    auto p = PlaneGeometry::make(width, height);
    p->setCornerRadius(radius);
    p->setMaterials({std::move(material)});
    return p;
}

// A flat device face: a rounded slab whose front is the black bezel, with the screen, its glass,
// the placeholder for artboards and the screen's light in front of it. The slab's front faces +Z.
struct SlabDesign {
    double screenWidth = 0, screenHeight = 0, screenCorner = 0;  // metres
    double margin = 0;                                           // bezel beyond the screen
    double depth = 0;
    std::string bodyMaterial = "Body_colorable_clayable";
    Color bodyColor = Color::srgb(0.72, 0.73, 0.75);
    double metalness = 0.7, roughness = 0.35;
    std::string screenName = "Screen", glassName = "Glass_Screen";
    bool primary = true;  // the primary screen carries the placeholder and the screen light
};

struct Slab {
    std::shared_ptr<Node> body;
    double width = 0, height = 0;
};

Slab buildSlab(const std::shared_ptr<Node>& parent, const std::string& bodyName, const SlabDesign& d,
               glm::vec3 position = glm::vec3(0)) {
    Slab slab;
    slab.width = d.screenWidth + 2 * d.margin;
    slab.height = d.screenHeight + 2 * d.margin;
    const double bodyCorner = d.screenCorner + d.margin;
    auto shape = ShapeGeometry::make({roundedRect(slab.width, slab.height, bodyCorner)}, d.depth);
    auto bezel = pbr("Bezel_clayablenocolor", Color::white(0.03), 0, 0.3);
    auto body = pbr(d.bodyMaterial, d.bodyColor, d.metalness, d.roughness);
    shape->setMaterials({bezel, body, body});  // front, back, sides
    slab.body = child(parent, bodyName, shape, position);

    const float front = float(d.depth / 2);
    // The ring around the screen follows the screen's corners when a universal size reshapes it.
    child(slab.body, d.primary ? "Bezel_cornerAdjustable" : "Bezel_Outer_cornerAdjustable",
          plane(d.screenWidth + d.margin * 0.5, d.screenHeight + d.margin * 0.5, d.screenCorner + d.margin * 0.25,
                bezel),
          {0, 0, front + 0.0001f});
    child(slab.body, d.screenName, plane(d.screenWidth, d.screenHeight, d.screenCorner, screenMaterial(d.screenName)),
          {0, 0, front + 0.0003f});
    child(slab.body, d.glassName,
          plane(slab.width - d.margin * 0.1, slab.height - d.margin * 0.1, bodyCorner - d.margin * 0.05,
                glassMaterial(d.glassName)),
          {0, 0, front + 0.0006f});
    if (d.primary) {
        child(slab.body, "artboardPlaceholder", nullptr, {0, 0, front + 0.0003f});
        auto lightNode = child(slab.body, "Screen_Light", nullptr, {0, 0, front + float(slab.height * 0.4)});
        auto light = Light::make(Light::Type::Omni);
        light->name = "Screen_Light";
        light->intensity = 60;
        light->attenuationEndDistance = slab.height * 1.5;
        lightNode->setLight(light);
    }
    return slab;
}

std::shared_ptr<Node> addShadow(const std::shared_ptr<Node>& root, double width, double length, float floorY) {
    auto node = child(root, "Shadow", plane(width, length, std::min(width, length) * 0.25, shadowMaterial()),
                      {0, floorY - 0.0005f, 0});
    node->setEulerAngles({float(-kPi / 2), 0, 0});
    node->setCastsShadow(false);
    return node;
}

DeviceMetadata genericMetadata(DeviceMetadata::Preset preset, const std::string& model) {
    DeviceMetadata m = DeviceMetadata::presetMetadata(preset);
    m.model = model;
    m.manufacturer = "Pivora";
    m.year = 2024;
    m.colorPresets.reset();
    m.lidConfig.reset();
    m.isUniversal = false;
    return m;
}

struct Scale {
    double metresPerPixel;
    double cornerPixels;
};

SlabDesign slabFor(const DeviceMetadata& m, const Scale& s, double marginMetres, double depth) {
    SlabDesign d;
    d.screenWidth = m.screenSize->width * s.metresPerPixel;
    d.screenHeight = m.screenSize->height * s.metresPerPixel;
    d.screenCorner = s.cornerPixels * s.metresPerPixel;
    d.margin = marginMetres;
    d.depth = depth;
    return d;
}

BuiltInDeviceScene finish(std::string name, DeviceMetadata metadata, Scale scale, std::shared_ptr<Scene> scene) {
    return {std::move(name), std::move(metadata), scale.cornerPixels, scale.metresPerPixel, std::move(scene)};
}

std::shared_ptr<Node> makeRoot(std::shared_ptr<Scene>& scene) {
    scene = Scene::make();
    auto root = Node::make("Device");
    scene->rootNode()->addChildNode(root);
    return root;
}

BuiltInDeviceScene phone() {
    auto m = DeviceMetadata::presetMetadata(DeviceMetadata::Preset::cleanPhone);
    m.colorPresets = std::vector<Color>{Color::srgb(0.72, 0.73, 0.75), Color::srgb(0.16, 0.16, 0.18),
                                        Color::srgb(0.55, 0.68, 0.78)};
    const Scale s{0.1425 / m.screenSize->height, 130};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, 0.0032, 0.0078);
    auto slab = buildSlab(root, "Main", d);
    const float back = float(-d.depth / 2);
    auto lens = CylinderGeometry::make(0.0055, 0.0016);
    lens->setMaterials({pbr("Lens_Glass", Color::white(0.05), 0.2, 0.05)});
    auto lensNode = child(slab.body, "CameraLens", lens,
                          {float(-slab.width / 2 + 0.013), float(slab.height / 2 - 0.013), back - 0.0008f});
    lensNode->setEulerAngles({float(kPi / 2), 0, 0});
    auto button = BoxGeometry::make(0.0012, 0.018, 0.003, 0.0005);
    button->setMaterials({pbr("Button_colorable", Color::srgb(0.72, 0.73, 0.75), 0.8, 0.3)});
    child(slab.body, "SideButton", button, {float(slab.width / 2 + 0.0004), float(slab.height * 0.18), 0});
    addShadow(root, slab.width * 1.1, d.depth * 6, float(-slab.height / 2));
    return finish("phone", m, s, scene);
}

BuiltInDeviceScene tablet() {
    auto m = genericMetadata(DeviceMetadata::Preset::ipadPro11, "Generic Tablet");
    const Scale s{0.235 / m.screenSize->height, 70};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, 0.009, 0.0059);
    auto slab = buildSlab(root, "Main", d);
    auto lens = CylinderGeometry::make(0.004, 0.001);
    lens->setMaterials({pbr("Lens_Glass", Color::white(0.05), 0.2, 0.05)});
    auto lensNode = child(slab.body, "CameraLens", lens,
                          {float(-slab.width / 2 + 0.012), float(slab.height / 2 - 0.012), float(-d.depth / 2) - 0.0005f});
    lensNode->setEulerAngles({float(kPi / 2), 0, 0});
    addShadow(root, slab.width * 1.1, d.depth * 8, float(-slab.height / 2));
    return finish("tablet", m, s, scene);
}

BuiltInDeviceScene laptop() {
    auto m = genericMetadata(DeviceMetadata::Preset::macbook16, "Generic Laptop");
    // Degrees: 0 is upright, positive closes the lid over the keyboard, negative opens it further.
    RotatableLidSettings lid;
    lid.defaultRotation = -15;
    lid.maxRotation = 90;
    lid.minRotation = -40;
    // The hinge barrel turns at half the lid's rate so that its seam stays between base and lid.
    lid.joints = std::vector<LidJointBinding>{{{"HingeCover"}, LidJointBinding::Axis::x, 0.5, 0}};
    m.lidConfig = lid;
    const Scale s{0.3456 / m.screenSize->width, 24};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);

    const double baseWidth = 0.3557, baseDepth = 0.2481, baseThickness = 0.0155;
    auto baseShape = ShapeGeometry::make({roundedRect(baseWidth, baseDepth, 0.012)}, baseThickness);
    auto body = pbr("Body_colorable_clayable", Color::srgb(0.72, 0.73, 0.75), 0.75, 0.35);
    baseShape->setMaterials({body, body, body});
    auto base = child(root, "Main", baseShape, {0, float(baseThickness / 2), 0});
    base->setEulerAngles({float(-kPi / 2), 0, 0});  // lies flat, its top face up
    auto keyboard = plane(baseWidth * 0.86, baseDepth * 0.42, 0.004,
                          pbr("Keyboard_clayablenocolor", Color::white(0.06), 0, 0.6));
    child(base, "Keyboard", keyboard, {0, float(baseDepth * 0.17), float(baseThickness / 2 + 0.0002)});
    auto trackpad = plane(baseWidth * 0.38, baseDepth * 0.3, 0.006, pbr("Trackpad_Glass", Color::srgb(0.7, 0.71, 0.73), 0.4, 0.25));
    child(base, "Trackpad", trackpad, {0, float(-baseDepth * 0.27), float(baseThickness / 2 + 0.0002)});

    const float hingeY = float(baseThickness), hingeZ = float(-baseDepth / 2 + 0.004);
    auto barrel = CylinderGeometry::make(0.0045, baseWidth * 0.8);
    barrel->setMaterials({pbr("HingeCover_clayablenocolor", Color::white(0.12), 0.5, 0.4)});
    auto cover = child(root, "HingeCover", nullptr, {0, hingeY, hingeZ});
    auto barrelNode = child(cover, "HingeBarrel", barrel);
    barrelNode->setEulerAngles({0, 0, float(kPi / 2)});

    auto hinge = child(root, "Hinge", nullptr, {0, hingeY, hingeZ});
    hinge->setEulerAngles({float(radians(*lid.defaultRotation)), 0, 0});
    auto d = slabFor(m, s, 0.006, 0.006);
    d.margin = 0.0055;
    const double lidHeight = d.screenHeight + 2 * d.margin;
    buildSlab(hinge, "Lid", d, {0, float(lidHeight / 2), float(d.depth / 2)});

    for (auto [name, degrees] : {std::pair<const char*, double>{"lid_max", *lid.maxRotation},
                                 {"lid_min", *lid.minRotation}, {"lid_default", *lid.defaultRotation}}) {
        auto marker = child(root, name, nullptr, {0, hingeY, hingeZ});
        marker->setEulerAngles({float(radians(degrees)), 0, 0});
    }
    addShadow(root, baseWidth * 1.08, baseDepth * 1.1, 0);
    return finish("laptop", m, s, scene);
}

BuiltInDeviceScene monitor() {
    auto m = genericMetadata(DeviceMetadata::Preset::xdr2019, "Generic Monitor");
    const Scale s{0.60 / m.screenSize->width, 0};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, 0.011, 0.026);
    const double panelCentre = 0.20 + (d.screenHeight + 2 * d.margin) / 2;
    buildSlab(root, "Main", d, {0, float(panelCentre), 0});
    auto stand = pbr("Stand_colorable_clayable", Color::srgb(0.72, 0.73, 0.75), 0.8, 0.3);
    auto neck = BoxGeometry::make(0.07, 0.26, 0.012, 0.003);
    neck->setMaterials({stand});
    child(root, "Stand", neck, {0, 0.13f, float(-d.depth / 2 - 0.01)});
    auto foot = BoxGeometry::make(0.22, 0.008, 0.17, 0.003);
    foot->setMaterials({stand});
    child(root, "Foot", foot, {0, 0.004f, -0.03f});
    addShadow(root, 0.36, 0.26, 0);
    return finish("monitor", m, s, scene);
}

BuiltInDeviceScene watch() {
    auto m = genericMetadata(DeviceMetadata::Preset::appleWatch4, "Generic Watch");
    m.bandColorPresets = std::vector<Color>{Color::srgb(0.12, 0.12, 0.13), Color::srgb(0.85, 0.36, 0.3),
                                            Color::srgb(0.9, 0.88, 0.82)};
    const Scale s{0.034 / m.screenSize->height, 72};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, 0.0028, 0.0107);
    auto slab = buildSlab(root, "Main", d);
    auto band = pbr("Band_band_colorable_clayable", Color::srgb(0.12, 0.12, 0.13), 0, 0.8);
    for (int side : {1, -1}) {
        auto strap = BoxGeometry::make(slab.width * 0.82, 0.06, 0.003, 0.0012);
        strap->setMaterials({band});
        auto node = child(root, side > 0 ? "BandTop" : "BandBottom", strap,
                          {0, float(side * (slab.height / 2 + 0.029)), float(-d.depth * 0.25)});
        node->setEulerAngles({float(side * 0.35), 0, 0});
    }
    auto crown = CylinderGeometry::make(0.0033, 0.0025);
    crown->setMaterials({pbr("Crown_colorable", Color::srgb(0.72, 0.73, 0.75), 0.85, 0.3)});
    auto crownNode = child(slab.body, "Crown", crown, {float(slab.width / 2 + 0.001), float(slab.height * 0.15), 0});
    crownNode->setEulerAngles({0, 0, float(kPi / 2)});
    addShadow(root, slab.width * 1.4, d.depth * 4, float(-slab.height / 2 - 0.06));
    return finish("watch", m, s, scene);
}

BuiltInDeviceScene television() {
    auto m = genericMetadata(DeviceMetadata::Preset::frameTV, "Generic Television");
    const Scale s{1.21 / m.screenSize->width, 0};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, 0.012, 0.026);
    d.bodyMaterial = "Frame_colorable_clayable";
    d.bodyColor = Color::white(0.08);
    d.metalness = 0.2;
    const double panelHeight = d.screenHeight + 2 * d.margin;
    buildSlab(root, "Main", d, {0, float(0.07 + panelHeight / 2), 0});
    auto feet = pbr("Feet_clayablenocolor", Color::white(0.1), 0.6, 0.4);
    for (int side : {1, -1}) {
        auto foot = BoxGeometry::make(0.04, 0.07, 0.2, 0.004);
        foot->setMaterials({feet});
        child(root, side > 0 ? "FootRight" : "FootLeft", foot, {float(side * 0.5), 0.035f, 0});
    }
    addShadow(root, 1.3, 0.3, 0);
    return finish("television", m, s, scene);
}

BuiltInDeviceScene foldable() {
    auto m = genericMetadata(DeviceMetadata::Preset::cleanPhone, "Generic Foldable");
    m.screenSize = Size{1768, 2208};
    const Scale s{0.145 / m.screenSize->height, 90};
    const Size outerPixels{904, 2316};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    // The unfolded device: one inner screen across both halves, a cover screen on the right half's back.
    auto d = slabFor(m, s, 0.0035, 0.0062);
    auto slab = buildSlab(root, "Main", d);
    const double halfWidth = slab.width / 2;
    SlabDesign outer;
    outer.screenWidth = outerPixels.width * s.metresPerPixel;
    outer.screenHeight = outerPixels.height * s.metresPerPixel;
    outer.screenCorner = 80 * s.metresPerPixel;
    outer.margin = (halfWidth - outer.screenWidth) / 2;
    outer.depth = 0.0004;
    outer.screenName = "Screen_Outer";
    outer.glassName = "Glass_Screen_Outer";
    outer.primary = false;
    auto outerSlab = buildSlab(slab.body, "RightHalf", outer, {float(halfWidth / 2), 0, float(-d.depth / 2 - 0.0002)});
    outerSlab.body->setEulerAngles({0, float(kPi), 0});  // faces the back
    auto seam = CylinderGeometry::make(0.0036, slab.height * 0.98);
    seam->setMaterials({pbr("Hinge_clayablenocolor", Color::white(0.15), 0.6, 0.4)});
    child(slab.body, "FoldSeam", seam, {0, 0, float(-d.depth * 0.1)});

    DeviceScreenMetadata cover;
    cover.id = "outer";
    cover.name = "Cover Screen";
    cover.pixelSize = outerPixels;
    cover.nodePath = {"Main", "RightHalf", "Screen_Outer"};
    cover.materialName = "Screen_Outer";
    cover.glassNodePath = std::vector<std::string>{"Main", "RightHalf", "Glass_Screen_Outer"};
    DeviceScreenMetadata inner;
    inner.id = "primary";
    inner.name = "Inner Screen";
    inner.pixelSize = *m.screenSize;
    inner.nodePath = {"Main", "Screen"};
    inner.materialName = "Screen";
    inner.glassNodePath = std::vector<std::string>{"Main", "Glass_Screen"};
    // The primary display comes first; every further one is an additional screen.
    m.screens = std::vector<DeviceScreenMetadata>{inner, cover};
    FoldDisplayEffectSettings fold;
    fold.outerScreenID = "outer";
    fold.innerScreenID = "primary";
    fold.planeOrigin = {0, 0, float(d.depth / 2)};
    fold.planeU = {1, 0, 0};
    fold.planeV = {0, 1, 0};
    m.foldDisplayEffect = fold;
    addShadow(root, slab.width * 1.1, d.depth * 6, float(-slab.height / 2));
    return finish("foldable", m, s, scene);
}

}  // namespace

const std::vector<std::string>& builtInDeviceSceneNames() {
    static const std::vector<std::string> names{"phone", "tablet", "laptop", "monitor", "watch", "television", "foldable"};
    return names;
}

BuiltInDeviceScene generateBuiltInDeviceScene(const std::string& name) {
    if (name == "phone") return phone();
    if (name == "tablet") return tablet();
    if (name == "laptop") return laptop();
    if (name == "monitor") return monitor();
    if (name == "watch") return watch();
    if (name == "television") return television();
    if (name == "foldable") return foldable();
    throw Error("There is no built-in device scene named \"" + name + "\". Choose one of the catalogue's devices.");
}

}  // namespace pivora
