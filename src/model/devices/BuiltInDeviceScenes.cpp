#include "model/devices/BuiltInDeviceScenes.h"

#include "platform/foundation/Error.h"
#include "platform/scenegraph/ImageData.h"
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

// A rectangle with rounded corners, centred on `centre`, counter-clockwise.
ShapeContour roundedRect(double width, double height, double radius, glm::vec2 centre = glm::vec2(0)) {
    radius = std::clamp(radius, 0.0, std::min(width, height) / 2);
    ShapeContour contour;
    const int steps = radius > 0 ? 12 : 0;
    const double hx = width / 2 - radius, hy = height / 2 - radius;
    const double cx[4] = {hx, -hx, -hx, hx}, cy[4] = {hy, hy, -hy, -hy};
    for (int corner = 0; corner < 4; ++corner) {
        const double start = corner * kPi / 2;
        for (int i = 0; i <= steps; ++i) {
            const double a = start + (steps ? (kPi / 2) * i / steps : 0);
            contour.points.push_back(centre + glm::vec2(float(cx[corner] + radius * std::cos(a)),
                                                        float(cy[corner] + radius * std::sin(a))));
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


// Key caps over a keyboard well of the given size: six rows of rounded caps (the bottom row with a
// wide space bar), one extruded shape so that the whole keyboard is a single draw.
void addKeyCaps(const std::shared_ptr<Node>& keyboard, double width, double depth) {
    constexpr int kRows = 6, kColumns = 14;
    const double gap = width * 0.006;
    const double pitchX = (width - gap) / kColumns, pitchY = (depth - gap) / kRows;
    std::vector<ShapeContour> caps;
    for (int row = 0; row < kRows; ++row) {
        const double y = depth / 2 - gap - pitchY * (row + 0.5) + gap / 2;
        const double capHeight = (row == 0 ? pitchY * 0.55 : pitchY) - gap;  // the function row is low
        if (row == kRows - 1) {
            // Bottom row: four small keys, the space bar, three small keys.
            const double small = pitchX - gap, space = pitchX * 6 - gap;
            double x = -width / 2 + gap / 2;
            auto put = [&](double w) {
                caps.push_back(roundedRect(w, capHeight, capHeight * 0.12, {float(x + w / 2 + gap / 2), float(y)}));
                x += w + gap;
            };
            for (int i = 0; i < 4; ++i) put(small);
            put(space);
            for (int i = 0; i < 3; ++i) put(small);
            continue;
        }
        for (int column = 0; column < kColumns; ++column) {
            const double x = -width / 2 + gap / 2 + pitchX * (column + 0.5);
            caps.push_back(roundedRect(pitchX - gap, capHeight, capHeight * 0.12,
                                       {float(x), float(y + (row == 0 ? pitchY * 0.225 : 0))}));
        }
    }
    auto shape = ShapeGeometry::make(std::move(caps), 0.0008);
    auto cap = pbr("KeyCaps_clayablenocolor", Color::white(0.035), 0, 0.55);
    shape->setMaterials({cap, cap, cap});
    child(keyboard, "Keys", shape, {0, 0, 0.0004f});
}

// The screen's cut-outs and the camera housing on the back, as the phone designs name them.
enum class Cutout { none, notch, island, punchHole };
enum class CameraHousing { single, dualSquare, tripleSquare, bar };

struct PhoneDesign {
    const char* name;
    const char* model;
    DeviceMetadata::Preset preset;
    Size screenPixels;
    double height;        // of the screen, metres
    double cornerPixels;  // of the screen
    double margin, depth;
    Cutout cutout;
    CameraHousing housing;
    Color body;
    std::vector<Color> colours;
};

const std::vector<PhoneDesign>& phoneDesigns() {
    // Left alive at exit: pictures of devices may still be made on a worker then.
    static const auto& designs = *new std::vector<PhoneDesign>{
        {"phone-island", "Generic Phone Pro", DeviceMetadata::Preset::iPhone12Pro, {1206, 2622}, 0.1455, 160, 0.0024,
         0.0083, Cutout::island, CameraHousing::tripleSquare, Color::srgb(0.78, 0.76, 0.72),
         {Color::srgb(0.78, 0.76, 0.72), Color::srgb(0.2, 0.2, 0.22), Color::srgb(0.93, 0.92, 0.9),
          Color::srgb(0.36, 0.42, 0.5)}},
        {"phone-notch", "Generic Phone with Notch", DeviceMetadata::Preset::iPhone11Pro, {1170, 2532}, 0.1395, 150,
         0.0032, 0.0078, Cutout::notch, CameraHousing::dualSquare, Color::srgb(0.85, 0.24, 0.24),
         {Color::srgb(0.85, 0.24, 0.24), Color::srgb(0.97, 0.95, 0.94), Color::srgb(0.19, 0.18, 0.21),
          Color::srgb(0.08, 0.3, 0.43)}},
        {"phone-punch", "Generic Android Phone", DeviceMetadata::Preset::pixel4a, {1080, 2400}, 0.1470, 110, 0.0022,
         0.0085, Cutout::punchHole, CameraHousing::bar, Color::srgb(0.82, 0.9, 0.97),
         {Color::srgb(0.82, 0.9, 0.97), Color::srgb(0.18, 0.18, 0.18), Color::srgb(0.86, 0.8, 0.7)}},
    };
    return designs;
}

std::shared_ptr<Material> blackMaterial(const std::string& name) { return pbr(name, Color::white(0.015), 0, 0.2); }

void addLens(const std::shared_ptr<Node>& parent, const std::string& name, double radius, glm::vec3 position) {
    auto lens = CylinderGeometry::make(radius, 0.0012);
    lens->setMaterials({pbr("Lens_Glass", Color::white(0.04), 0.3, 0.05)});
    auto node = child(parent, name, lens, position);
    node->setEulerAngles({float(kPi / 2), 0, 0});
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
    // Lid rotations are radians like every lid value of a device: 0 is upright, positive closes the
    // lid over the keyboard, negative opens it further. The minimum is the closed lid and the maximum
    // the widest opening, so poses open from the closed articulation towards the maximum.
    RotatableLidSettings lid;
    lid.defaultRotation = radians(-15);
    lid.maxRotation = radians(-40);
    lid.minRotation = radians(90);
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
    auto keyboardNode = child(base, "Keyboard", keyboard, {0, float(baseDepth * 0.17), float(baseThickness / 2 + 0.0002)});
    addKeyCaps(keyboardNode, baseWidth * 0.86, baseDepth * 0.42);
    auto trackpad = plane(baseWidth * 0.38, baseDepth * 0.3, 0.006, pbr("Trackpad_Glass", Color::srgb(0.7, 0.71, 0.73), 0.4, 0.25));
    child(base, "Trackpad", trackpad, {0, float(-baseDepth * 0.27), float(baseThickness / 2 + 0.0002)});

    const float hingeY = float(baseThickness), hingeZ = float(-baseDepth / 2 + 0.004);
    auto barrel = CylinderGeometry::make(0.0045, baseWidth * 0.8);
    barrel->setMaterials({pbr("HingeCover_clayablenocolor", Color::white(0.12), 0.5, 0.4)});
    auto cover = child(root, "HingeCover", nullptr, {0, hingeY, hingeZ});
    auto barrelNode = child(cover, "HingeBarrel", barrel);
    barrelNode->setEulerAngles({0, 0, float(kPi / 2)});

    auto hinge = child(root, "Hinge", nullptr, {0, hingeY, hingeZ});
    hinge->setEulerAngles({float(*lid.defaultRotation), 0, 0});
    auto d = slabFor(m, s, 0.006, 0.006);
    d.margin = 0.0055;
    const double lidHeight = d.screenHeight + 2 * d.margin;
    buildSlab(hinge, "Lid", d, {0, float(lidHeight / 2), float(d.depth / 2)});

    for (auto [name, angle] : {std::pair<const char*, double>{"lid_max", *lid.maxRotation},
                               {"lid_min", *lid.minRotation}, {"lid_default", *lid.defaultRotation}}) {
        auto marker = child(root, name, nullptr, {0, hingeY, hingeZ});
        marker->setEulerAngles({float(angle), 0, 0});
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

// The screen plane of one half of a screen that spans two panels: it shows the left or the right
// half of the picture, drawn with the material both halves share.
void showHalfOfScreen(const std::shared_ptr<Node>& screenNode, const std::shared_ptr<Material>& material, bool rightHalf) {
    auto half = std::dynamic_pointer_cast<PlaneGeometry>(screenNode->geometry());
    if (!half) return;
    half->setTextureSpanU(rightHalf ? 0.5 : 0, rightHalf ? 1 : 0.5);
    half->setMaterials({material});
}

BuiltInDeviceScene foldable() {
    auto m = genericMetadata(DeviceMetadata::Preset::cleanPhone, "Generic Foldable");
    m.screenSize = Size{1768, 2208};
    // The fold turns the right panel about the vertical fold line: 0 lies flat (unfolded), the
    // minimum closes the panels face to face, and the barrel over the fold turns at half the rate.
    RotatableLidSettings fold;
    fold.defaultRotation = 0;
    fold.minRotation = -kPi;
    fold.maxRotation = 0;
    fold.joints = std::vector<LidJointBinding>{{{"FoldFrame", "FoldCover"}, LidJointBinding::Axis::x, 0.5, 0}};
    m.lidConfig = fold;
    const Scale s{0.145 / m.screenSize->height, 90};
    const Size outerPixels{904, 2316};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);

    // Two panels, each with half of the inner screen; the left one is the device's main body.
    auto d = slabFor(m, s, 0.0035, 0.0031);
    d.screenWidth /= 2;
    auto left = buildSlab(root, "Main", d);
    const double panelWidth = left.width;
    left.body->setPosition({float(-panelWidth / 2), 0, 0});
    // The halves of the inner screen reach the fold, where they meet without a bezel between.
    auto innerScreen = left.body->childNode("Screen", false);
    showHalfOfScreen(innerScreen, innerScreen->geometry()->firstMaterial(), false);
    innerScreen->setPosition(innerScreen->position() + glm::vec3(float(d.margin), 0, 0));

    // The fold line runs up the front edge between the panels. The frame turns the hinge's x axis
    // upright, so the hinge folds about the vertical; the right frame turns it back for the panel.
    // The fold line lies just in front of the glass, so closed panels meet glass to glass.
    const float front = float(d.depth / 2), foldZ = front + 0.0007f;
    auto frame = child(root, "FoldFrame", nullptr, {0, 0, foldZ});
    frame->setEulerAngles({0, 0, float(kPi / 2)});
    auto cover = child(frame, "FoldCover");
    auto barrel = CylinderGeometry::make(d.depth / 2, left.height * 0.96);
    barrel->setMaterials({pbr("Hinge_clayablenocolor", Color::white(0.15), 0.6, 0.4)});
    auto barrelNode = child(cover, "FoldBarrel", barrel, {0, 0, -foldZ});
    barrelNode->setEulerAngles({0, 0, float(kPi / 2)});
    auto hinge = child(frame, "Hinge");
    hinge->setEulerAngles({float(*fold.defaultRotation), 0, 0});
    auto rightFrame = child(hinge, "RightFrame");
    rightFrame->setEulerAngles({0, 0, float(-kPi / 2)});
    SlabDesign rightDesign = d;
    rightDesign.screenName = "Screen_Right";
    rightDesign.glassName = "Glass_Screen_Right";
    rightDesign.primary = false;
    auto right = buildSlab(rightFrame, "RightHalf", rightDesign, {float(panelWidth / 2), 0, -foldZ});
    auto rightScreen = right.body->childNode("Screen_Right", false);
    showHalfOfScreen(rightScreen, innerScreen->geometry()->firstMaterial(), true);
    rightScreen->setPosition(rightScreen->position() - glm::vec3(float(d.margin), 0, 0));

    // The cover screen on the back of the right panel.
    SlabDesign outer;
    outer.screenWidth = outerPixels.width * s.metresPerPixel;
    outer.screenHeight = outerPixels.height * s.metresPerPixel;
    outer.screenCorner = 80 * s.metresPerPixel;
    outer.margin = (panelWidth - outer.screenWidth) / 2;
    outer.depth = 0.0004;
    outer.screenName = "Screen_Outer";
    outer.glassName = "Glass_Screen_Outer";
    outer.primary = false;
    auto outerSlab = buildSlab(right.body, "Cover", outer, {0, 0, float(-d.depth / 2 - 0.0002)});
    outerSlab.body->setEulerAngles({0, float(kPi), 0});  // faces the back

    DeviceScreenMetadata coverScreen;
    coverScreen.id = "outer";
    coverScreen.name = "Cover Screen";
    coverScreen.pixelSize = outerPixels;
    coverScreen.nodePath = {"FoldFrame", "Hinge", "RightFrame", "RightHalf", "Cover", "Screen_Outer"};
    coverScreen.materialName = "Screen_Outer";
    coverScreen.glassNodePath =
        std::vector<std::string>{"FoldFrame", "Hinge", "RightFrame", "RightHalf", "Cover", "Glass_Screen_Outer"};
    DeviceScreenMetadata inner;
    inner.id = "primary";
    inner.name = "Inner Screen";
    inner.pixelSize = *m.screenSize;
    inner.nodePath = {"Main", "Screen"};
    inner.materialName = "Screen";
    inner.glassNodePath = std::vector<std::string>{"Main", "Glass_Screen"};
    // The primary display comes first; every further one is an additional screen.
    m.screens = std::vector<DeviceScreenMetadata>{inner, coverScreen};
    FoldDisplayEffectSettings effect;
    effect.outerScreenID = "outer";
    effect.innerScreenID = "primary";
    // The main fold plane is the inner screen lying flat (as built, the fold at 0): its corner at
    // the picture's top left, across the picture's width and down its height, in the root's space.
    {
        const glm::mat4 toRoot = glm::inverse(root->worldTransform());
        auto inRoot = [&](const std::shared_ptr<Node>& node, float x, float y) {
            return glm::vec3(toRoot * node->worldTransform() * glm::vec4(x, y, 0, 1));
        };
        auto half = std::dynamic_pointer_cast<PlaneGeometry>(innerScreen->geometry());
        const float hw = half ? float(half->width() / 2) : 0, hh = half ? float(half->height() / 2) : 0;
        const glm::vec3 topLeft = inRoot(innerScreen, -hw, hh), topRight = inRoot(rightScreen, hw, hh),
                        bottomLeft = inRoot(innerScreen, -hw, -hh);
        effect.planeOrigin = {topLeft.x, topLeft.y, topLeft.z};
        effect.planeU = {topRight.x - topLeft.x, topRight.y - topLeft.y, topRight.z - topLeft.z};
        effect.planeV = {bottomLeft.x - topLeft.x, bottomLeft.y - topLeft.y, bottomLeft.z - topLeft.z};
    }
    m.foldDisplayEffect = effect;
    for (auto [name, angle] : {std::pair<const char*, double>{"lid_max", *fold.maxRotation},
                               {"lid_min", *fold.minRotation}, {"lid_default", *fold.defaultRotation}}) {
        auto marker = child(frame, name);
        marker->setEulerAngles({float(angle), 0, 0});
    }
    addShadow(root, panelWidth * 2.2, d.depth * 6, float(-left.height / 2));
    return finish("foldable", m, s, scene);
}


BuiltInDeviceScene designedPhone(const PhoneDesign& design) {
    auto m = genericMetadata(design.preset, design.model);
    m.screenSize = design.screenPixels;
    m.colorPresets = design.colours;
    const Scale s{design.height / design.screenPixels.height, design.cornerPixels};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, design.margin, design.depth);
    d.bodyColor = design.body;
    auto slab = buildSlab(root, "Main", d);
    const float front = float(d.depth / 2) + 0.00045f, back = float(-d.depth / 2);
    const float top = float(d.screenHeight / 2);

    // The cut-out sits on the screen, under the glass, black like the bezel.
    switch (design.cutout) {
    case Cutout::none: break;
    case Cutout::island:
        child(slab.body, "Cutout", plane(d.screenWidth * 0.3, d.screenWidth * 0.085, d.screenWidth * 0.0425, blackMaterial("Cutout")),
              {0, top - float(d.screenWidth * 0.075), front});
        break;
    case Cutout::notch:
        child(slab.body, "Cutout", plane(d.screenWidth * 0.48, d.screenWidth * 0.09, d.screenWidth * 0.03, blackMaterial("Cutout")),
              {0, top - float(d.screenWidth * 0.03), front});
        break;
    case Cutout::punchHole:
        child(slab.body, "Cutout", plane(d.screenWidth * 0.045, d.screenWidth * 0.045, d.screenWidth * 0.0225, blackMaterial("Cutout")),
              {0, top - float(d.screenWidth * 0.05), front});
        break;
    }

    // The camera housing: a raised plate in the body's colour with its lenses.
    auto housingMaterial = pbr("CameraPlate_colorable", design.body, 0.5, 0.25);
    const float left = float(-slab.width / 2), upper = float(slab.height / 2);
    switch (design.housing) {
    case CameraHousing::single:
        addLens(slab.body, "CameraLens", 0.0055, {left + 0.013f, upper - 0.013f, back - 0.0008f});
        break;
    case CameraHousing::dualSquare:
    case CameraHousing::tripleSquare: {
        const double side = design.housing == CameraHousing::tripleSquare ? slab.width * 0.46 : slab.width * 0.36;
        auto plate = BoxGeometry::make(side, side, 0.0016, side * 0.24);
        plate->setMaterials({housingMaterial});
        const glm::vec3 centre{left + float(side / 2 + 0.004), upper - float(side / 2 + 0.004), back - 0.0008f};
        auto housing = child(slab.body, "CameraHousing", plate, centre);
        const float r = float(side * 0.2), o = float(side * 0.24);
        addLens(housing, "CameraLens", r, {-o, o, -0.0012f});
        addLens(housing, "CameraLens2", r, {-o, -o, -0.0012f});
        if (design.housing == CameraHousing::tripleSquare) addLens(housing, "CameraLens3", r, {o, 0, -0.0012f});
        break;
    }
    case CameraHousing::bar: {
        auto bar = BoxGeometry::make(slab.width, slab.height * 0.07, 0.0022, slab.height * 0.035);
        bar->setMaterials({pbr("CameraBar_clayablenocolor", Color::white(0.06), 0.4, 0.3)});
        auto housing = child(slab.body, "CameraHousing", bar, {0, upper - float(slab.height * 0.11), back - 0.0011f});
        const float r = float(slab.height * 0.022);
        addLens(housing, "CameraLens", r, {-float(slab.width * 0.22), 0, -0.0012f});
        addLens(housing, "CameraLens2", r, {-float(slab.width * 0.06), 0, -0.0012f});
        break;
    }
    }
    auto button = BoxGeometry::make(0.0012, 0.018, 0.003, 0.0005);
    button->setMaterials({pbr("Button_colorable", design.body, 0.8, 0.3)});
    child(slab.body, "SideButton", button, {float(slab.width / 2 + 0.0004), float(slab.height * 0.18), 0});
    addShadow(root, slab.width * 1.1, d.depth * 6, float(-slab.height / 2));
    return finish(design.name, m, s, scene);
}

// A small home display: a landscape screen on a round speaker base, leaning back a little.
BuiltInDeviceScene homeDisplay() {
    auto m = genericMetadata(DeviceMetadata::Preset::ipadPro11, "Generic Home Display");
    m.screenSize = Size{1280, 800};
    m.orientationConfig = OrientationConfig::landscapeOnly();
    const Scale s{0.17 / m.screenSize->width, 40};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, 0.008, 0.012);
    d.bodyColor = Color::srgb(0.92, 0.91, 0.88);
    d.metalness = 0.1;
    d.roughness = 0.6;
    const double panelHeight = d.screenHeight + 2 * d.margin;
    auto slab = buildSlab(root, "Main", d, {0, float(0.075 + panelHeight / 2), 0.01f});
    slab.body->setEulerAngles({float(-radians(8)), 0, 0});
    auto fabric = pbr("Speaker_colorable_clayable", Color::srgb(0.92, 0.91, 0.88), 0, 0.9);
    auto speaker = CylinderGeometry::make(0.055, 0.075);
    speaker->setMaterials({fabric});
    child(root, "Speaker", speaker, {0, 0.0375f, -0.005f});
    addShadow(root, 0.22, 0.14, 0);
    return finish("homeview", m, s, scene);
}

// A soft shadow picture: black whose alpha falls off smoothly outside a rounded rectangle that
// fills `inner` of the picture's width and height.
std::shared_ptr<const ImageData> softShadowPicture(int width, int height, double inner, double peak) {
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4, 0);
    const double hx = inner / 2, hy = inner / 2, r = 0.04, fall = (1 - inner) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = std::abs((x + 0.5) / width - 0.5), v = std::abs((y + 0.5) / height - 0.5);
            const double dx = std::max(u - (hx - r), 0.0), dy = std::max(v - (hy - r), 0.0);
            const double outside = std::max(std::hypot(dx, dy) - r, 0.0);
            const double t = std::clamp(1 - outside / fall, 0.0, 1.0);
            bytes[(size_t(y) * width + x) * 4 + 3] = uint8_t(std::lround(255 * peak * t * t * (3 - 2 * t)));
        }
    return ImageData::rgba8(width, height, std::move(bytes), "soft window shadow");
}

// A browser window standing on its own: the page is the screen, under a toolbar with traffic
// lights, control capsules and the address field. The chrome is authored in its own units (the
// screen 11.94 wide) inside a node scaled to half a metre, laid out for a 1440 × 808 point page;
// the device's browser presentation re-fits it to every page size and builds its relief.
BuiltInDeviceScene browserWindow() {
    auto m = genericMetadata(DeviceMetadata::Preset::xdr2019, "Browser");
    m.screenSize = Size{1440, 808};
    m.orientationConfig = OrientationConfig::landscapeOnly();
    // Screen planes are measured in the chrome's units here.
    constexpr double screenWidth = 11.94, screenCentre = -0.29;
    const Scale s{screenWidth / m.screenSize->width, 0};
    const double screenHeight = m.screenSize->height * s.metresPerPixel;
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto window = child(root, "Main");
    window->setScale(glm::vec3(float(0.5 / screenWidth)));  // half a metre wide

    // Points of the 1440-point toolbar to chrome units.
    const double k = 11.986 / 1440, top = screenHeight / 2 + screenCentre + 0.012 + 52 * k;
    auto place = [&](const std::string& name, double x, double y, double w, double h, std::shared_ptr<Geometry> g,
                     float z) {
        auto node = child(window, name, std::move(g), {float((x + w / 2 - 720) * k), float(top - (y + h / 2) * k), z});
        node->setScale({float(w * k), float(h * k), 1});
        return node;
    };
    auto chromeMaterial = [](const std::string& name, Color colour) { return pbr(name, colour, 0, 0.6); };
    auto unitPlane = [](std::shared_ptr<Material> material) { return plane(1, 1, 0, std::move(material)); };

    auto body = ShapeGeometry::make({roundedRect(1, 1, 0)}, 1);
    body->setMaterials({chromeMaterial("BrowserBody_colorable_clayable", Color::srgb(0.843, 0.843, 0.859))});
    const double bottom = -screenHeight / 2 + screenCentre - 0.043;
    auto bodyNode = child(window, "BrowserBody", body, {0, float((top + bottom) / 2), -0.03f});
    bodyNode->setScale({12.016f, float(top - bottom), 0.076f});
    auto toolbar = ShapeGeometry::make({roundedRect(1, 1, 0)}, 1);
    toolbar->setMaterials({chromeMaterial("BrowserToolbar_clayable", Color::srgb(0.894, 0.898, 0.898))});
    place("BrowserToolbar", 0, 0, 1440, 52, toolbar, 0.0175f)->setScale({11.986f, float(52 * k), 0.041f});

    auto screen = child(window, "Screen", plane(screenWidth, screenHeight, 0, screenMaterial("Screen")),
                        {0, float(screenCentre), 0.009f});
    child(screen, "Bezel_cornerAdjustable", plane(screenWidth, screenHeight, 0, pbr("Bezel_clayablenocolor", Color::white(0.03), 0, 0.3)),
          {0, 0, -0.0004f});
    child(window, "Glass_Screen", plane(screenWidth, screenHeight, 0, glassMaterial("Glass_Screen")),
          {0, float(screenCentre), 0.0095f});
    child(window, "artboardPlaceholder", nullptr, {0, float(screenCentre), 0.009f});
    auto lightNode = child(window, "Screen_Light", nullptr, {0, float(screenCentre), float(screenHeight * 0.4)});
    auto light = Light::make(Light::Type::Omni);
    light->name = "Screen_Light";
    light->intensity = 60;
    light->attenuationEndDistance = 0.45;
    lightNode->setLight(light);
    // The contact shadow on the floor hangs below the screen, so it follows the page's height.
    auto floorShadow = child(screen, "Shadow", plane(12.6, 1.6, 0.4, shadowMaterial()), {0, float(-screenHeight / 2), 0});
    floorShadow->setEulerAngles({float(-kPi / 2), 0, 0});
    floorShadow->setCastsShadow(false);

    const struct {
        const char* name;
        double x, width;
    } capsules[] = {{"BrowserSidebar", 95.5, 64},  {"BrowserNavigation", 166.5, 74}, {"BrowserExtension", 247.5, 37},
                    {"BrowserAddress", 426.92, 586.16}, {"BrowserActions", 1320.5, 112}};
    for (const auto& capsule : capsules)
        place(capsule.name, capsule.x, 8, capsule.width, 36,
              unitPlane(chromeMaterial(std::string(capsule.name) + "_clayable", Color::srgb(0.941, 0.945, 0.945))), 0.06f);
    for (int i = 0; i < 3; ++i) {
        const Color colours[] = {Color::srgb(0.99, 0.42, 0.38), Color::srgb(1, 0.75, 0.19), Color::srgb(0.36, 0.8, 0.14)};
        auto disc = plane(1, 1, 0.5, pbr("TrafficLight" + std::to_string(i), colours[i], 0, 0.4));
        place("TrafficLight" + std::to_string(i), 19 + 23 * i, 19, 14, 14, disc, 0.055f);
    }
    auto glyphMaterial = screenMaterial("BrowserGlyphs");
    glyphMaterial->diffuse()->setContents(Color::white(0, 0));
    glyphMaterial->setWritesToDepthBuffer(false);
    place("BrowserGlyphs", 0, 0, 1440, 52, unitPlane(glyphMaterial), 0.0602f);

    // The soft shadow behind the window, in the group the scene's shadow controls look for.
    auto shadows = child(window, "Shadows", nullptr, {0, float((top + bottom) / 2), 0});
    auto shadowMaterial = Material::make();
    shadowMaterial->setName("Soft_behind_shadow");
    shadowMaterial->setLightingModel(LightingModel::Constant);
    shadowMaterial->diffuse()->setContents(softShadowPicture(160, 100, 0.9, 0.55));
    shadowMaterial->setWritesToDepthBuffer(false);
    auto soft = child(shadows, "Soft_behind_shadow", plane(13.4, 7.366 * 1.12, 0, shadowMaterial), {0, 0, -0.15f});
    soft->setCastsShadow(false);
    return finish("browser", m, s, scene);
}

// An all-in-one computer: a thin panel with a coloured chin below the screen, on a bent stand.
BuiltInDeviceScene allInOne() {
    auto m = genericMetadata(DeviceMetadata::Preset::xdr2019, "Generic All-in-One");
    m.screenSize = Size{4480, 2520};
    const Scale s{0.525 / m.screenSize->width, 0};
    std::shared_ptr<Scene> scene;
    auto root = makeRoot(scene);
    auto d = slabFor(m, s, 0.012, 0.0115);
    d.bodyColor = Color::srgb(0.36, 0.55, 0.78);
    const double chin = 0.06, panelHeight = d.screenHeight + 2 * d.margin;
    const float panelCentre = float(0.1 + chin + panelHeight / 2);
    buildSlab(root, "Main", d, {0, panelCentre, 0});
    auto colour = pbr("Chin_colorable_clayable", d.bodyColor, 0.6, 0.35);
    auto chinBox = BoxGeometry::make(d.screenWidth + 2 * d.margin, chin, d.depth, 0.004);
    chinBox->setMaterials({colour});
    child(root, "Chin", chinBox, {0, float(0.1 + chin / 2), 0});
    auto stand = BoxGeometry::make(0.15, 0.2, 0.008, 0.003);
    stand->setMaterials({colour});
    auto standNode = child(root, "Stand", stand, {0, 0.1f, -0.05f});
    standNode->setEulerAngles({float(radians(-12)), 0, 0});
    auto foot = BoxGeometry::make(0.15, 0.006, 0.14, 0.003);
    foot->setMaterials({colour});
    child(root, "Foot", foot, {0, 0.003f, -0.04f});
    addShadow(root, 0.6, 0.2, 0);
    return finish("all-in-one", m, s, scene);
}

}  // namespace

const std::vector<std::string>& builtInDeviceSceneNames() {
    static const auto& names = *new std::vector<std::string>{"phone", "tablet", "laptop", "monitor", "watch", "television", "foldable",
                                                  "phone-island", "phone-notch", "phone-punch", "homeview", "browser",
                                                  "all-in-one"};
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
    if (name == "homeview") return homeDisplay();
    if (name == "browser") return browserWindow();
    if (name == "all-in-one") return allInOne();
    for (const auto& design : phoneDesigns())
        if (name == design.name) return designedPhone(design);
    throw Error("There is no built-in device scene named \"" + name + "\". Choose one of the catalogue's devices.");
}

}  // namespace pivora
