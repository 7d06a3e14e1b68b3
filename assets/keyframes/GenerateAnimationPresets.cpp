// Writes the camera animation presets the Animation sidebar offers: for each, its camera keyframes
// ("<name>.keyframes") and a short preview movie ("<name>.mp4") that shows a phone-shaped slab seen
// through the same camera moves, drawn flat with our own projection (no renderer needed at build
// time). Scenes are laid out in centimetres; the camera rig turns about the scene's centre with the
// point of view on its axis.
//
// Usage: pivora_animation_presets_generator <resource folder>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/media/VideoWriter.h"
#include "timeline/DefaultKeyframes.h"
#include "timeline/Keyframe.h"
#include "timeline/evaluation/AnimationPresets.h"

namespace {

namespace fs = std::filesystem;

struct Pose {
    double yawDegrees = 0;    // the rig's turn about the vertical
    double pitchDegrees = 0;  // positive looks down on the device
    double distance = 60;     // centimetres from the scene's centre
    double duration = 1.5;    // seconds to the next pose (the last one holds)
};

struct Preset {
    const char* baseName;
    std::vector<Pose> poses;
};

// The presets we ship, named as the preset list names them.
const std::vector<Preset>& presets() {
    static const std::vector<Preset> list{
        {"03-flip-in", {{180, 0, 70, 2.5}, {0, 0, 60, 1.5}}},
        {"05-pan-across", {{-40, 5, 60, 3}, {40, 5, 60, 1}}},
        {"06-hover", {{-12, 10, 62, 1.5}, {12, -4, 58, 1.5}, {-12, 10, 62, 1}}},
        {"09-dangle", {{0, -25, 65, 1.2}, {8, 18, 60, 1.2}, {-6, -8, 60, 1.2}, {0, 0, 60, 0.8}}},
        {"10-hoist-down", {{0, 55, 95, 2.5}, {0, 0, 60, 1.5}}},
    };
    return list;
}

double radians(double degrees) { return degrees * M_PI / 180.0; }

glm::dmat4 rigTransform(const Pose& pose) {
    return glm::rotate(glm::rotate(glm::dmat4(1.0), radians(pose.yawDegrees), glm::dvec3(0, 1, 0)),
                       radians(-pose.pitchDegrees), glm::dvec3(1, 0, 0));
}

std::shared_ptr<pivora::Keyframe> keyframe(const Pose& pose) {
    auto k = pivora::Keyframe::make();
    k->position = {0, 0, pose.distance};
    k->eulerAngles = {0, 0, 0};
    k->orientation = {0, 0, 0, 1};
    k->rotation = {0, 0, 0, 0};
    k->focusDistance = pose.distance;
    k->rigEulerAngles = {radians(-pose.pitchDegrees), radians(pose.yawDegrees), 0};
    k->povTransform = glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, pose.distance));
    k->rigTransform = rigTransform(pose);
    k->duration.set(pose.duration);
    return k;
}

// The pose at time t: eased from each pose to the next over the pose's duration.
Pose poseAt(const std::vector<Pose>& poses, double t) {
    for (size_t i = 0; i + 1 < poses.size(); ++i) {
        if (t > poses[i].duration) {
            t -= poses[i].duration;
            continue;
        }
        const double x = t / poses[i].duration;
        const double e = x * x * (3 - 2 * x);
        const Pose& a = poses[i];
        const Pose& b = poses[i + 1];
        return {a.yawDegrees + (b.yawDegrees - a.yawDegrees) * e, a.pitchDegrees + (b.pitchDegrees - a.pitchDegrees) * e,
                a.distance + (b.distance - a.distance) * e, 0};
    }
    return poses.back();
}

double totalDuration(const std::vector<Pose>& poses) {
    double total = 0;
    for (const auto& pose : poses) total += pose.duration;
    return total;
}

constexpr int kWidth = 320;
constexpr int kHeight = 96;

// One frame: a 7 × 15 cm slab (screen on its front) seen from the pose's camera.
QImage drawFrame(const Pose& pose) {
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    image.fill(QColor(236, 236, 238));
    const glm::dmat4 camera = rigTransform(pose) * glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, pose.distance));
    const glm::dmat4 view = glm::inverse(camera);
    const double focal = kHeight * 3.4;
    auto project = [&](glm::dvec3 p) {
        const glm::dvec4 c = view * glm::dvec4(p, 1);
        const double depth = std::max(1.0, -c.z);
        return QPointF(kWidth / 2.0 + focal * c.x / depth, kHeight / 2.0 - focal * c.y / depth);
    };
    auto quad = [&](double w, double h, double z) {
        QPolygonF polygon;
        for (const auto& [x, y] : {std::pair{-w, -h}, {w, -h}, {w, h}, {-w, h}}) polygon << project({x, y, z});
        return polygon;
    };
    // Which face the camera sees: the front when the camera stands in front of the slab.
    const glm::dvec3 eye(camera[3]);
    const bool front = eye.z > 0;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 44));
    painter.drawPolygon(quad(3.5, 7.5, front ? 0.4 : -0.4));
    if (front) {
        const QPolygonF screen = quad(3.1, 7.1, 0.41);
        QLinearGradient gradient(screen.boundingRect().topLeft(), screen.boundingRect().bottomRight());
        gradient.setColorAt(0, QColor(70, 130, 240));
        gradient.setColorAt(1, QColor(170, 80, 220));
        painter.setBrush(gradient);
        painter.drawPolygon(screen);
    } else {
        painter.setBrush(QColor(120, 120, 128));
        painter.drawPolygon(quad(1.0, 1.0, -0.41));
    }
    painter.end();
    return image;
}

void writeMovie(const Preset& preset, const fs::path& file) {
    pivora::VideoWriterSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRateNumerator = 24;
    settings.container = pivora::VideoWriterContainer::mp4;
    settings.averageBitRate = 400'000;
    const double duration = totalDuration(preset.poses);
    settings.duration = duration;
    pivora::VideoWriter writer(file, settings);
    const int frames = int(std::lround(duration * 24));
    for (int i = 0; i < frames; ++i) {
        const QImage image = drawFrame(poseAt(preset.poses, i / 24.0));
        writer.append(std::vector<std::uint8_t>(image.constBits(), image.constBits() + image.sizeInBytes()));
    }
    writer.finish();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    try {
        const fs::path folder = fs::path(argv[1]) / pivora::kAnimationPresetsResourceFolder;
        fs::create_directories(folder);
        for (const auto& preset : presets()) {
            std::vector<std::shared_ptr<pivora::Keyframe>> keyframes;
            for (const auto& pose : preset.poses) keyframes.push_back(keyframe(pose));
            pivora::writeKeyframesFile(keyframes, (folder / (std::string(preset.baseName) + ".keyframes")).string());
            writeMovie(preset, folder / (std::string(preset.baseName) + ".mp4"));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
