// A light carried by a node (Node::light). Directional and spot lights shine down the node's −Z
// axis; omni and spot positions come from the node. Fields are plain values edited on the main
// thread; scalar fields are animatable by name ("intensity", "temperature", ...).
#pragma once

#include "platform/archive/KeyedCodable.h"
#include "platform/foundation/Color.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Material.h"

#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Light : public Animatable, public KeyedCodable {
public:
    enum class Type { Ambient, Directional, Omni, Spot, Area, Probe };
    enum class ShadowMode { Forward, Deferred, Modulated };
    enum class AreaType { Rectangle, Polygon };

    Light() = default;
    explicit Light(Type t) : type(t) {}
    Light(const Light&) = default;
    Light& operator=(const Light&) = default;
    static std::shared_ptr<Light> make(Type t = Type::Omni) { return std::make_shared<Light>(t); }
    // A full copy without animations.
    std::shared_ptr<Light> copy() const;

    std::string name;
    Type type = Type::Omni;
    Color color = Color::white(1);
    double intensity = 1000;     // lumens for physically based lighting; 1000 is the neutral level
    double temperature = 6500;   // kelvin; 6500 leaves the colour unchanged

    // Shadows
    bool castsShadow = false;
    ShadowMode shadowMode = ShadowMode::Forward;
    Color shadowColor = Color::white(0, 0.5);
    double shadowRadius = 3;
    int shadowSampleCount = 0;   // 0: the renderer's default
    int shadowMapSize = 0;       // square side in pixels; 0: the renderer's default
    double shadowBias = 1;
    bool forcesBackFaceCasters = false;
    bool automaticallyAdjustsShadowProjection = true;
    double orthographicScale = 1;  // directional shadow projection half height
    double zNear = 1;
    double zFar = 100;
    double maximumShadowDistance = 100;
    int shadowCascadeCount = 1;

    // Falloff
    double attenuationStartDistance = 0;
    double attenuationEndDistance = 0;   // 0: no attenuation
    double attenuationFalloffExponent = 2;
    double spotInnerAngle = 0;           // degrees
    double spotOuterAngle = 45;          // degrees

    // Area lights
    AreaType areaType = AreaType::Rectangle;
    glm::vec3 areaExtents{1, 1, 1};
    bool doubleSided = false;

    // Light probes and image-based ambient
    std::shared_ptr<MaterialProperty> gobo;  // projected image of a spot light, or null

    unsigned categoryBitMask = 0xFFFFFFFFu;  // which nodes it lights

    // The light's colour as linear RGB multiplied by the colour of its temperature.
    glm::vec3 linearColor() const;

    Light presentation(double sceneTime) const;
    bool applyAnimatedValue(const std::string& keyPath, const AnimationValue& value);
    // The value of a scalar field by its key path name; nullopt for an unknown name.
    std::optional<double> scalarField(const std::string& keyPath) const;
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

// Linear RGB of a black body at this temperature, normalised so that 6500 K is white.
glm::vec3 colorOfTemperature(double kelvin);

}  // namespace pivora
