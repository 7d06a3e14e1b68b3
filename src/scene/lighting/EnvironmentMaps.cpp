#include "scene/lighting/EnvironmentMaps.h"

#include "platform/scenegraph/ImageData.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace pivora {

namespace {

using glm::vec3;
constexpr float kPi = 3.14159265358979f;

float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A direction from azimuth (radians, 0 = −z, π/2 = +x) and elevation (radians above the horizon).
vec3 direction(float azimuth, float elevation) {
    return {std::cos(elevation) * std::sin(azimuth), std::sin(elevation), -std::cos(elevation) * std::cos(azimuth)};
}

// A soft rectangular light facing the origin: centred on `centre`, `halfWidth` and `halfHeight`
// in radians across and up, edges fading over `soft` radians. `bars` > 0 draws that many window
// mullions each way.
struct Panel {
    float azimuth, elevation, halfWidth, halfHeight, soft;
    vec3 radiance;
    int bars = 0;

    vec3 at(vec3 d) const {
        const vec3 c = direction(azimuth, elevation);
        const float facing = glm::dot(d, c);
        if (facing <= 0) return vec3(0);
        const vec3 right = glm::normalize(glm::cross(c, std::abs(c.y) > 0.99f ? vec3(0, 0, 1) : vec3(0, 1, 0)));
        const vec3 up = glm::cross(right, c);
        // Angles across and up on the panel's tangent plane.
        const float x = std::atan2(glm::dot(d, right), facing);
        const float y = std::atan2(glm::dot(d, up), facing);
        float w = (1 - smooth(halfWidth - soft, halfWidth + soft, std::abs(x))) *
                  (1 - smooth(halfHeight - soft, halfHeight + soft, std::abs(y)));
        if (bars > 0 && w > 0) {
            const float bar = 0.012f;
            for (int i = 1; i < bars; ++i) {
                const float bx = -halfWidth + 2 * halfWidth * float(i) / float(bars);
                const float by = -halfHeight + 2 * halfHeight * float(i) / float(bars);
                if (std::abs(x - bx) < bar || std::abs(y - by) < bar) w *= 0.04f;
            }
        }
        return radiance * w;
    }
};

// A room: floor, walls and ceiling with their own radiance, blended softly at the edges.
vec3 room(vec3 d, vec3 floor, vec3 walls, vec3 ceiling) {
    const float up = d.y;
    return up < 0 ? glm::mix(walls, floor, smooth(0.0f, 0.35f, -up)) : glm::mix(walls, ceiling, smooth(0.3f, 0.8f, up));
}

// A clear sky with a low sun: a blue zenith, a warm horizon glow strongest towards the sun, a disc
// and halo, and dark ground.
vec3 lowSunSky(vec3 d, float sunAzimuth, float sunElevation, vec3 horizon, vec3 zenith, vec3 sunColour, vec3 ground) {
    const vec3 sun = direction(sunAzimuth, sunElevation);
    const float cosSun = glm::dot(d, sun);
    if (d.y < 0) {
        const vec3 bounce = horizon * 0.15f * (0.6f + 0.4f * std::max(cosSun, 0.0f));
        return glm::mix(bounce, ground, smooth(0.0f, 0.2f, -d.y));
    }
    const float towardsSun = 0.5f + 0.5f * cosSun;
    const float glowWidth = 0.25f + 0.35f * towardsSun;
    vec3 sky = glm::mix(horizon * (0.45f + 0.9f * towardsSun * towardsSun), zenith, smooth(0.0f, glowWidth, d.y));
    sky += sunColour * 2.0f * std::pow(std::max(cosSun, 0.0f), 48.0f);
    // The disc: about two degrees across (wider than the real sun, so that small maps still
    // hold it), bright enough to light like the sun.
    sky += sunColour * 2500.0f * smooth(0.99978f, 0.99986f, cosSun);
    return sky;
}

using Radiance = std::function<vec3(vec3)>;

Radiance radianceOf(const std::string& id) {
    if (id == "ibl.hdr") {
        // A softly lit room seen out of focus: low contrast, a broad glow overhead and a bright side.
        return [](vec3 d) {
            vec3 c = room(d, {0.16f, 0.15f, 0.14f}, {0.42f, 0.40f, 0.37f}, {0.55f, 0.54f, 0.52f});
            c += vec3(1.1f, 1.08f, 1.04f) * smooth(0.35f, 1.0f, d.y);
            c += vec3(0.7f, 0.7f, 0.72f) * smooth(0.2f, 0.9f, glm::dot(d, direction(2.4f, 0.3f)));
            return c;
        };
    }
    if (id == "ref.hdr") {
        // A plain room: a ceiling panel and a window in front and to the right.
        const Panel ceilingLight{0.0f, 1.45f, 0.35f, 0.22f, 0.04f, vec3(6.0f, 5.9f, 5.6f)};
        const Panel window{2.35f, 0.25f, 0.45f, 0.35f, 0.05f, vec3(3.2f, 3.3f, 3.6f)};
        return [=](vec3 d) {
            return room(d, {0.10f, 0.09f, 0.08f}, {0.26f, 0.25f, 0.23f}, {0.35f, 0.35f, 0.34f}) + ceilingLight.at(d) +
                   window.at(d);
        };
    }
    if (id == "autoshop_01_8k.jpg") {
        // A workshop: warm dim walls, a concrete floor, rows of tube lights and an open door.
        std::vector<Panel> tubes;
        for (int i = 0; i < 4; ++i) tubes.push_back({float(i) * kPi / 2 + 0.4f, 0.9f, 0.55f, 0.03f, 0.015f, vec3(7.0f, 6.8f, 6.0f)});
        const Panel door{-1.9f, 0.18f, 0.35f, 0.3f, 0.03f, vec3(2.6f, 2.5f, 2.2f)};
        return [=](vec3 d) {
            vec3 c = room(d, {0.09f, 0.085f, 0.075f}, {0.20f, 0.15f, 0.10f}, {0.12f, 0.11f, 0.10f}) + door.at(d);
            for (const auto& t : tubes) c += t.at(d);
            return c;
        };
    }
    if (id == "studio_small_03_4k.jpg") {
        // A dark photo studio: a large key softbox front left, a weaker fill on the right.
        const Panel key{-2.3f, 0.45f, 0.4f, 0.5f, 0.08f, vec3(9.0f, 8.8f, 8.4f)};
        const Panel fill{1.9f, 0.25f, 0.3f, 0.4f, 0.08f, vec3(2.2f, 2.2f, 2.3f)};
        return [=](vec3 d) {
            return room(d, {0.04f, 0.04f, 0.04f}, {0.05f, 0.05f, 0.05f}, {0.03f, 0.03f, 0.03f}) + key.at(d) + fill.at(d);
        };
    }
    if (id == "HdrStudioCarFluorescentBlaze001_JPG_3K.jpg") {
        // Black studio with thin strip lights all round: long sharp highlights on glossy bodies.
        std::vector<Panel> strips;
        for (int i = 0; i < 6; ++i) strips.push_back({float(i) * kPi / 3 + 0.3f, 0.2f, 0.025f, 0.6f, 0.008f, vec3(14.0f)});
        strips.push_back({0.0f, 1.2f, 0.9f, 0.02f, 0.008f, vec3(14.0f)});
        return [=](vec3 d) {
            vec3 c = vec3(0.012f) + vec3(0.02f) * smooth(-0.2f, -0.6f, d.y);
            for (const auto& s : strips) c += s.at(d);
            return c;
        };
    }
    if (id == "HdrStudioProductSoftLight001_JPG_3K.jpg") {
        // A bright, soft product studio lit by a big paned window in front and to the right.
        const Panel window{2.5f, 0.3f, 0.6f, 0.55f, 0.06f, vec3(5.5f, 5.5f, 5.6f), 3};
        return [=](vec3 d) { return room(d, {0.30f, 0.30f, 0.30f}, {0.38f, 0.38f, 0.39f}, {0.48f, 0.48f, 0.49f}) + window.at(d); };
    }
    if (id == "spruit_sunrise_8k.jpg") {
        return [](vec3 d) {
            return lowSunSky(d, 1.5708f, 0.07f, {1.4f, 0.85f, 0.62f}, {0.28f, 0.42f, 0.78f}, {1.0f, 0.72f, 0.45f},
                             {0.05f, 0.055f, 0.04f});
        };
    }
    if (id == "sunset_fairway_8k.jpg") {
        return [](vec3 d) {
            return lowSunSky(d, -1.5708f, 0.035f, {1.6f, 0.62f, 0.28f}, {0.22f, 0.26f, 0.52f}, {1.0f, 0.5f, 0.2f},
                             {0.04f, 0.07f, 0.025f});
        };
    }
    if (id == "Grayscal.png") {
        // White straight up to black straight down.
        return [](vec3 d) { return vec3(0.5f + 0.5f * d.y); };
    }
    if (id == "White.png") return [](vec3) { return vec3(1.0f); };
    // Mid grey as a picture shows it: sRGB 128.
    if (id == "Gray.png") return [](vec3) { return vec3(0.2158f); };
    if (id == "Split.png") {
        // Warm on the left (−x), cool on the right, with a soft seam.
        return [](vec3 d) {
            return glm::mix(vec3(1.0f, 0.42f, 0.12f), vec3(0.12f, 0.38f, 1.0f), smooth(-0.08f, 0.08f, d.x));
        };
    }
    return {};
}

}  // namespace

const std::vector<std::string>& builtInEnvironmentMapIds() {
    static const std::vector<std::string> ids{"ibl.hdr",
                                              "ref.hdr",
                                              "autoshop_01_8k.jpg",
                                              "studio_small_03_4k.jpg",
                                              "HdrStudioCarFluorescentBlaze001_JPG_3K.jpg",
                                              "HdrStudioProductSoftLight001_JPG_3K.jpg",
                                              "spruit_sunrise_8k.jpg",
                                              "sunset_fairway_8k.jpg",
                                              "Grayscal.png",
                                              "White.png",
                                              "Gray.png",
                                              "Split.png"};
    return ids;
}

std::shared_ptr<const ImageData> drawBuiltInEnvironmentMap(const std::string& id, int width) {
    const auto radiance = radianceOf(id);
    if (!radiance || width < 2) return nullptr;
    const int height = std::max(1, width / 2);
    std::vector<float> px(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const float theta = (float(y) + 0.5f) / float(height) * kPi;
        for (int x = 0; x < width; ++x) {
            const float phi = ((float(x) + 0.5f) / float(width) - 0.5f) * 2 * kPi;
            const vec3 d{std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
            const vec3 c = radiance(d);
            float* p = px.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 1;
        }
    }
    return ImageData::rgba32f(width, height, std::move(px), id);
}

std::vector<std::uint8_t> encodeRadianceHDR(const ImageData& image) {
    std::vector<std::uint8_t> out;
    if (image.format != ImageData::Format::RGBA32F || !image.isValid()) return out;
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    if (!stbi_write_hdr_to_func(sink, &out, image.width, image.height, 4, image.floats.data())) out.clear();
    return out;
}

std::shared_ptr<const ImageData> decodeEnvironmentImage(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    if (bytes.empty() || bytes.size() > std::size_t(std::numeric_limits<int>::max())) return nullptr;
    const auto* data = bytes.data();
    const int size = int(bytes.size());
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(data, size, &w, &h, &n) || w <= 0 || h <= 0) return nullptr;
    // Refuse pictures whose pixels alone would take more than 1 GiB as floats.
    if (double(w) * double(h) * 16.0 > double(1u << 30)) return nullptr;
    if (stbi_is_hdr_from_memory(data, size)) {
        float* px = stbi_loadf_from_memory(data, size, &w, &h, &n, 4);
        if (!px) return nullptr;
        std::vector<float> floats(px, px + std::size_t(w) * std::size_t(h) * 4);
        stbi_image_free(px);
        return ImageData::rgba32f(w, h, std::move(floats), name);
    }
    unsigned char* px = stbi_load_from_memory(data, size, &w, &h, &n, 4);
    if (!px) return nullptr;
    std::vector<std::uint8_t> rgba(px, px + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(px);
    return ImageData::rgba8(w, h, std::move(rgba), name);
}

}  // namespace pivora
