#include "render/ExportScreenFrames.h"

#include "model/materials/MaterialContentsApplying.h"
#include "platform/foundation/Error.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/ScreenVideoExportReader.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

namespace pivora {

namespace {

void collectPlayers(const MaterialPropertyContents& contents, std::vector<std::shared_ptr<PlayerFrameSource>>& out) {
    const auto* source = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents);
    auto player = source ? std::dynamic_pointer_cast<PlayerFrameSource>(*source) : nullptr;
    if (player && player->player()) out.push_back(std::move(player));
}

}  // namespace

std::shared_ptr<ExportScreenFrames> ExportScreenFrames::make(const PivoraState& state, const Scene& scene) {
    std::vector<std::shared_ptr<PlayerFrameSource>> players;
    scene.rootNode()->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        if (auto geometry = node->geometry())
            for (const auto& material : geometry->materials())
                if (material)
                    for (const auto& [name, property] : material->properties()) {
                        (void)name;
                        if (property) collectPlayers(property->contents(), players);
                    }
        return true;
    });
    collectPlayers(scene.background()->contents(), players);
    if (players.empty()) return nullptr;

    std::vector<DeviceScreenContentTimeline::VideoSampler> screens;
    const double movieDuration = state.totalDuration();
    for (const auto& shown : state.values().shownDevices) {
        auto device = std::dynamic_pointer_cast<Device>(shown);
        if (!device) continue;
        if (auto timeline = device->primaryScreenContentTimeline()) screens.push_back(timeline->videoSampler(movieDuration));
        for (const auto& screen : device->deviceScreens())
            if (screen && screen->timeline()) screens.push_back(screen->timeline()->videoSampler(movieDuration));
    }
    auto frames = std::make_shared<ExportScreenFrames>();
    std::set<const VideoPlayer*> seen;
    for (const auto& source : players) {
        const VideoPlayer* player = source->player().get();
        if (!seen.insert(player).second) continue;
        Binding binding;
        binding.player = player;
        for (const auto& screen : screens)
            if (screen.plays(player)) binding.screen = screen;
        if (!binding.screen) binding.asset = source->player()->currentItem();
        if (binding.screen || binding.asset) frames->m_bindings.push_back(std::move(binding));
    }
    if (frames->m_bindings.empty()) return nullptr;
    return frames;
}

ExportScreenFrames::~ExportScreenFrames() { finish(); }

void ExportScreenFrames::prepare(double time) {
    for (const auto& binding : m_bindings) {
        std::shared_ptr<const MediaAsset> asset = binding.asset;
        double fileTime = time;
        if (binding.screen) {
            // Where the screen shows no video at this time, its live picture stands.
            const auto sample = binding.screen->sample(time);
            if (!sample) {
                m_frames.erase(binding.player);
                continue;
            }
            asset = sample->asset;
            fileTime = sample->fileTime;
        }
        if (!asset) continue;
        const auto key = std::make_pair(asset.get(), std::llround(fileTime * 600000));
        auto known = m_lastFrames.find(key);
        if (known == m_lastFrames.end()) {
            auto& reader = m_readers[asset.get()];
            if (!reader) reader = std::make_unique<ScreenVideoExportReader>(asset, false);
            const VideoFrame frame = reader->frame(fileTime);
            if (!frame) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%g", time);
                throw Error("Could not decode screen video \u201C" + std::filesystem::path(asset->path()).filename().string() +
                            "\u201D at " + seconds + " seconds.");
            }
            // Only the frames of the current time are kept.
            if (m_lastFrames.size() > 8) m_lastFrames.clear();
            known = m_lastFrames.emplace(key, imageDataFromImage(*frame.image, "screen video")).first;
        }
        m_frames[binding.player] = known->second;
    }
    PlayerFrameSource::setThreadExportFrames(&m_frames);
}

void ExportScreenFrames::finish() {
    PlayerFrameSource::setThreadExportFrames(nullptr);
    for (auto& [asset, reader] : m_readers)
        if (reader) reader->close();
    m_readers.clear();
    m_lastFrames.clear();
    m_frames.clear();
}

}  // namespace pivora
