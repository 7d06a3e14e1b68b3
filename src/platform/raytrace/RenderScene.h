// What the path tracer renders: triangle meshes placed by instances, materials, lights, an
// environment and a camera. Everything is in linear colour and world units; the renderer copies what
// it needs while it prepares, so a scene can be dropped or changed once `render` has returned.
//
// The material model is the raster renderer's physically based one: base colour, metalness and
// roughness (GGX), emission, and transmission for glass. Textures are linear float RGBA images
// sampled bilinearly.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pivora::raytrace {

// A linear float RGBA image, row 0 at the top (v = 0), `width` values a row.
struct RenderImage {
    int width = 0;
    int height = 0;
    std::vector<glm::vec4> pixels;
};

enum class TextureWrap { Repeat, Clamp };

// A texture applied to one material channel. Texture coordinates go through `uvTransform`
// (applied to (u, v, 1)) before sampling.
struct TextureBinding {
    std::shared_ptr<const RenderImage> image;
    TextureWrap wrapS = TextureWrap::Repeat;
    TextureWrap wrapT = TextureWrap::Repeat;
    glm::mat3 uvTransform{1.0f};
    explicit operator bool() const { return image && image->width > 0 && image->height > 0; }
};

struct RenderMaterial {
    glm::vec3 baseColor{0.8f};
    TextureBinding baseColorTexture;  // multiplies baseColor (rgb) and opacity (a)
    float metalness = 0;
    float roughness = 0.5f;
    TextureBinding metalRoughnessTexture;  // metalness in blue, roughness in green, multiplying the numbers
    glm::vec3 emission{0.0f};               // emitted radiance
    TextureBinding emissionTexture;         // multiplies emission
    float transmission = 0;                 // 1: clear glass tinted by the base colour
    float indexOfRefraction = 1.5f;
    float specular = 1;                     // strength of the dielectric reflection; 0 is a matte Lambert surface
    float opacity = 1;                      // below 1 lets light through unbent (cut-outs, fades)
    bool doubleSided = true;
    bool visibleToCamera = true;            // false: camera rays pass (studio lights light, unseen)
};

// Vertices in the mesh's own space; three indices a triangle, counter-clockwise seen from the front.
// Normals and texture coordinates are optional (empty) and otherwise one per position.
struct RenderMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> texcoords;
    std::vector<uint32_t> indices;
    int material = 0;  // index into RenderScene::materials
};

struct RenderInstance {
    int mesh = 0;
    glm::mat4 transform{1.0f};  // mesh space to world
    int material = -1;          // overrides the mesh's material when not -1
};

enum class LightKind { Directional, Point, Spot };

// Directional lights shine along `direction` with irradiance colour × intensity on a surface facing
// them; point and spot lights have radiant intensity colour × intensity, falling off with distance
// squared. A spot light is full inside `innerAngle` and fades to nothing at `outerAngle` (half angles,
// radians).
struct RenderLight {
    LightKind kind = LightKind::Directional;
    glm::vec3 color{1.0f};
    float intensity = 1;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0, -1, 0};
    float innerAngle = 0.3f;
    float outerAngle = 0.5f;
};

// The light from infinitely far away. A map is an equirectangular image: u = 0.5 looks along −Z,
// u grows towards +X; v = 0 is straight up. `rotation` turns the map (world = rotation · map direction).
struct RenderEnvironment {
    glm::vec3 color{0.0f};  // uniform radiance when there is no map
    std::shared_ptr<const RenderImage> map;
    float intensity = 1;
    glm::mat3 rotation{1.0f};
};

// The camera looks down its −Z axis with +Y up (the transform is camera to world). Depth of field
// follows a thin lens: an aperture radius above 0 blurs everything not at the focus distance. An
// orthographic scale above 0 makes the camera orthographic: parallel rays through a view that is
// twice the scale high (the field of view and the lens are not used then).
struct RenderCamera {
    glm::mat4 transform{1.0f};
    float verticalFieldOfView = 0.8f;  // radians
    float orthographicScale = 0;
    float apertureRadius = 0;
    float focusDistance = 1;
    float nearClip = 0;
};

// A surface that shows only the shadows cast on it. Where a camera ray meets it before the scene,
// the pixel gains opacity as the light reaching it falls below what it would get without
// occluders, weighted by `opacity`; its colour is never drawn, so a transparent background shows a
// soft shadow under the objects.
struct ShadowCatcher {
    bool enabled = false;
    glm::mat4 worldToPlane{1.0f};  // the surface is z = 0 in this space
    glm::vec2 halfExtent{0.0f};    // in the plane's x and y
    float opacity = 1;
};

struct RenderScene {
    std::vector<RenderMesh> meshes;
    std::vector<RenderInstance> instances;
    std::vector<RenderMaterial> materials;
    std::vector<RenderLight> lights;
    RenderEnvironment environment;
    RenderCamera camera;
    ShadowCatcher shadowCatcher;
};

}  // namespace pivora::raytrace
