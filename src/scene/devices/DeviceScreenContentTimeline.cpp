#include "scene/devices/DeviceScreenContentTimeline.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/ScreenVideoComposition.h"
#include "platform/media/ScreenVideoExportReader.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/devices/DeviceScreenContentTarget.h"
#include "scene/devices/DeviceScreenServices.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

namespace pivora {

namespace {

// An exported video frame as a texture: the picture inside a one-texel black border, and the part
// of the texture from the centre of its first picture texel to the centre of its last, so that a
// material that clamps at the edge of that part never samples past the picture.
DecodedScreenFrame borderedScreenFrame(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    std::vector<uint8_t> bytes(size_t(w + 2) * size_t(h + 2) * 4, 0);
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    for (int y = 0; y < h; ++y)
        std::memcpy(&bytes[(size_t(y + 1) * size_t(w + 2) + 1) * 4], rgba.constScanLine(y), size_t(w) * 4);
    const double W = w + 2, H = h + 2;
    return {ImageData::rgba8(w + 2, h + 2, std::move(bytes), "export frame"), Size{double(w), double(h)},
            Rect{1.5 / W, 1.5 / H, (w - 1) / W, (h - 1) / H}};
}

// Longer than any screen recording anyone makes; a header claiming more is damaged or hostile.
constexpr double kLongestScreenVideo = 7 * 24 * 3600.0;

int64_t ticks(double seconds) { return static_cast<int64_t>(std::llround(seconds * 600000)); }

// Screen calls run on the main thread; a caller elsewhere waits for them.
void onMain(const std::function<void()>& work) {
    if (DispatchQueue::isMainThread()) work();
    else DispatchQueue::main().sync(work);
}

std::string localPath(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    return parsed.isLocalFile() ? parsed.toLocalFile().toStdString() : url;
}

std::string fileName(const std::string& url) {
    const std::string name = std::filesystem::path(localPath(url)).filename().string();
    return name.empty() ? url : name;
}

// Opens and measures the video of a slot; a video that cannot be shown keeps the sentence saying why.
void prepareVideo(ScreenContentSlot& slot) {
    const auto* video = slot.unit.content.asVideo();
    if (!video) return;
    try {
        auto asset = MediaAsset::open(localPath(video->videoURL));
        if (!asset->hasVideo())
            throw Error("The file \"" + fileName(video->videoURL) + "\" has no video track. Choose a movie file instead.");
        const double length = asset->duration().seconds();
        if (!std::isfinite(length) || length > kLongestScreenVideo)
            throw Error("The video \"" + fileName(video->videoURL) +
                        "\" claims a length no movie has; the file is damaged. Choose another copy of the movie.");
        const auto bounds = videoSourceBounds(*asset);
        if (!bounds)
            throw Error("The video \"" + fileName(video->videoURL) +
                        "\" has no pictures to show; the file may be damaged or cut short. Choose another copy of the movie.");
        auto player = VideoPlayer::make(asset);
        player->setMuted(true);
        player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::pause);
        player->pause();
        slot.video = ScreenVideoMedia{asset, player};
        slot.sourceStart = bounds->start;
        slot.sourceDuration = bounds->end;
        slot.sourceSize = asset->presentationSize();
        if (asset->preferredRotationDegrees() != 0) slot.rotation = asset->preferredRotationDegrees();
        slot.problem.clear();
    } catch (const Error& error) {
        slot.video.reset();
        slot.sourceStart = 0;
        slot.sourceDuration = 0;
        slot.problem = error.message();
        logDebug("DeviceScreenContentTimeline: video unusable:", slot.problem);
    }
}

bool sameSlotUnits(const std::vector<ScreenContentSlot>& current, const std::vector<DeviceScreenContentUnit>& units) {
    if (current.size() != units.size()) return false;
    for (size_t i = 0; i < units.size(); ++i)
        if (current[i].unit.id != units[i].id || !current[i].unit.content.isSameContent(units[i].content)) return false;
    return true;
}

}  // namespace

ImageRef screenProblemImage(const std::string& sentence, Size size) {
    const int width = std::clamp(static_cast<int>(std::lround(size.width)), 64, 2048);
    const int height = std::clamp(static_cast<int>(std::lround(size.height)), 64, 2048);
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(28, 28, 30));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font("Nimbus Sans");
    font.setPixelSize(std::max(10, std::min(width, height) / 14));
    painter.setFont(font);
    painter.setPen(QColor(235, 235, 240));
    const int margin = width / 10;
    painter.drawText(QRect(margin, margin, width - 2 * margin, height - 2 * margin), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromStdString(sentence));
    painter.end();
    return makeImageRef(image);
}

struct DeviceScreenContentTimeline::Plan {
    enum class Kind { none, clear, exportFrame, pause, play, seek, installVideo, installStatic };
    Kind kind = Kind::none;
    std::vector<std::shared_ptr<VideoPlayer>> playersToPause;
    bool shouldClear = false;
    bool notifyChange = false;
    std::optional<ScreenContentSlot> slot;
    std::shared_ptr<VideoPlayer> player;
    double time = 0;
    double rate = 1;
    int64_t generation = 0;
    std::optional<HeldExportKey> heldKey;
};

std::shared_ptr<DeviceScreenContentTimeline> DeviceScreenContentTimeline::make() {
    return std::shared_ptr<DeviceScreenContentTimeline>(new DeviceScreenContentTimeline());
}

DeviceScreenContentTimeline::~DeviceScreenContentTimeline() {
    std::lock_guard lock(m_lock);
    removeAllSlots();
}

void DeviceScreenContentTimeline::setTarget(std::weak_ptr<DeviceScreenContentTarget> target) {
    std::lock_guard lock(m_lock);
    m_target = std::move(target);
}

std::optional<Uuid> DeviceScreenContentTimeline::activeUnitID() const {
    std::lock_guard lock(m_lock);
    return m_activeUnitID;
}

std::vector<ScreenContentSlot> DeviceScreenContentTimeline::contentSlots() const {
    std::lock_guard lock(m_lock);
    return m_slots;
}

std::map<Uuid, std::string> DeviceScreenContentTimeline::problems() const {
    std::lock_guard lock(m_lock);
    std::map<Uuid, std::string> found;
    for (const auto& slot : m_slots)
        if (!slot.problem.empty()) found[slot.unit.id] = slot.problem;
    return found;
}

std::vector<std::shared_ptr<VideoPlayer>> DeviceScreenContentTimeline::allPlayers() const {
    std::vector<std::shared_ptr<VideoPlayer>> players;
    for (const auto& slot : m_slots)
        if (slot.video && slot.video->player) players.push_back(slot.video->player);
    for (const auto& [id, player] : m_compositionPlayers)
        if (std::find(players.begin(), players.end(), player) == players.end()) players.push_back(player);
    return players;
}

std::shared_ptr<VideoPlayer> DeviceScreenContentTimeline::previewCompositionPlayer(const Uuid& unitID) const {
    std::lock_guard lock(m_lock);
    auto it = m_compositionPlayers.find(unitID);
    return it == m_compositionPlayers.end() ? nullptr : it->second;
}

namespace {

std::vector<std::shared_ptr<VideoPlayer>> distinctPlayers(const std::map<Uuid, std::shared_ptr<VideoPlayer>>& byUnit) {
    std::vector<std::shared_ptr<VideoPlayer>> players;
    for (const auto& [id, player] : byUnit)
        if (player && std::find(players.begin(), players.end(), player) == players.end()) players.push_back(player);
    return players;
}

// Pauses a build's players and lets go of their files.
void discardPlayers(const std::map<Uuid, std::shared_ptr<VideoPlayer>>& byUnit) {
    for (const auto& player : distinctPlayers(byUnit)) {
        player->pause();
        player->replaceCurrentComposition(nullptr);
    }
}

}  // namespace

void DeviceScreenContentTimeline::resetPreviewComposition(bool discard) {
    ++m_previewBuildGeneration;
    if (discard) discardPlayers(m_compositionPlayers);
    else
        for (const auto& player : distinctPlayers(m_compositionPlayers)) player->pause();
    m_compositionPlayers.clear();
}

void DeviceScreenContentTimeline::schedulePreviewCompositionBuild() {
    std::vector<ScreenVideoCompositionSource> sources;
    for (const auto& slot : m_slots) {
        if (!slot.video || !slot.video->asset || !slot.problem.empty()) continue;
        const ScreenVideoTiming timing = slot.unit.resolvedVideoTiming();
        const double length = slot.unit.duration;
        ScreenVideoCompositionSource source;
        source.unitID = slot.unit.id.uuidString();
        source.start = slot.unit.start;
        source.asset = slot.video->asset;
        source.hasStoredTiming = slot.unit.videoTiming.has_value();
        source.pieces = [timing, length](double lo, double hi) {
            std::vector<ScreenVideoCompositionPiece> pieces;
            for (const auto& segment : timing.segments(lo, hi)) {
                // Nothing of a clip plays past its end on the movie.
                const double end = std::min(segment.outputStart + segment.outputDuration, length);
                if (!(end > segment.outputStart)) continue;
                const double kept = (end - segment.outputStart) / segment.outputDuration;
                pieces.push_back({segment.sourceStart, segment.sourceDuration * kept, segment.outputStart,
                                  end - segment.outputStart});
            }
            return pieces;
        };
        sources.push_back(std::move(source));
    }
    if (sources.empty() || (sources.size() == 1 && !sources.front().hasStoredTiming)) return;
    const int64_t generation = m_previewBuildGeneration;
    std::weak_ptr<DeviceScreenContentTimeline> weakSelf = weak_from_this();
    // The queue (a thread of its own) is made for the first screen that needs a composition.
    if (!m_buildQueue) m_buildQueue = DispatchQueue::makeSerial("app.pivora.deviceScreenContentPreviewTimelineBuild");
    m_buildQueue->async([weakSelf, sources = std::move(sources), generation] {
        if (weakSelf.expired()) return;
        // Only the layout is worked out here; the players (and their decoders) are made when the
        // composition is installed, so nothing is left to undo for a build that is overtaken.
        auto compositions = ScreenVideoComposition::buildPreviewCompositions(sources);
        if (compositions.empty()) return;
        DispatchQueue::main().async([weakSelf, compositions = std::move(compositions), generation] {
            if (auto self = weakSelf.lock()) self->installPreviewComposition(compositions, generation);
        });
    });
}

bool DeviceScreenContentTimeline::adoptSplitOrJoin(const std::vector<DeviceScreenContentUnit>& oldUnits,
                                                   const std::vector<DeviceScreenContentUnit>& newUnits) {
    const bool split = newUnits.size() == oldUnits.size() + 1;
    const bool join = oldUnits.size() == newUnits.size() + 1;
    if (!split && !join) return false;
    const auto& shorter = split ? oldUnits : newUnits;
    const auto& longer = split ? newUnits : oldUnits;
    for (size_t i = 0; i < shorter.size(); ++i) {
        auto parts = shorter[i].split(longer[i + 1].start);
        if (!parts) continue;
        parts->second.id = longer[i + 1].id;
        if (!(parts->first == longer[i] && parts->second == longer[i + 1])) continue;
        auto replaced = shorter;
        replaced[i] = longer[i];
        replaced.insert(replaced.begin() + std::ptrdiff_t(i) + 1, longer[i + 1]);
        if (replaced != longer) continue;
        auto entry = m_compositionPlayers.find(shorter[i].id);
        if (entry == m_compositionPlayers.end()) continue;
        if (split) m_compositionPlayers[longer[i + 1].id] = entry->second;
        else m_compositionPlayers.erase(longer[i + 1].id);
        return true;
    }
    return false;
}

void DeviceScreenContentTimeline::installPreviewComposition(
    const std::map<std::string, std::shared_ptr<const ScreenVideoComposition>>& compositions, int64_t generation) {
    std::optional<DeviceScreenContentPresentationMode> mode;
    double time = 0;
    {
        std::lock_guard lock(m_lock);
        if (generation != m_previewBuildGeneration) return;  // the slots changed meanwhile
        std::map<Uuid, std::shared_ptr<VideoPlayer>> players;
        std::map<const ScreenVideoComposition*, std::shared_ptr<VideoPlayer>> made;
        for (const auto& [id, composition] : compositions) {
            const auto unitID = Uuid::fromString(id);
            if (!unitID) continue;
            auto& player = made[composition.get()];
            if (!player) {
                player = VideoPlayer::make();
                player->setMuted(true);
                player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::pause);
                player->replaceCurrentComposition(composition);
            }
            players[*unitID] = player;
        }
        for (const auto& player : distinctPlayers(m_compositionPlayers)) player->pause();
        m_compositionPlayers = std::move(players);
        // A timing preview keeps what it shows; the stored timings come back to the composition.
        if (m_previewTimingOriginals) return;
        m_activeUnitID.reset();
        m_lastScrubSeekTicks.reset();
        m_playbackRequest.reset();
        ++m_installGeneration;
        mode = m_mode;
        time = m_presentationTime;
    }
    // Show the last presented time again, now through the composition.
    if (mode && *mode != DeviceScreenContentPresentationMode::exportFrame) update(time, *mode);
}

void DeviceScreenContentTimeline::removeAllSlots() {
    for (auto& [id, reader] : m_exportReaders) reader->close();
    m_exportReaders.clear();
    for (const auto& player : allPlayers()) player->pause();
    resetPreviewComposition(true);
    m_slots.clear();
    ++m_slotsVersion;
    m_mode.reset();
    m_previewTimingOriginals.reset();
    m_lastHoldEndpoint.reset();
    m_exportHeldKey.reset();
    m_activeUnitID.reset();
    m_lastScrubSeekTicks.reset();
    m_playbackRequest.reset();
    ++m_installGeneration;
    m_visible = false;
}

void DeviceScreenContentTimeline::load(const std::vector<DeviceScreenContentUnit>& units) {
    std::vector<ScreenContentSlot> built;
    {
        std::lock_guard lock(m_lock);
        if (units.empty()) {
            removeAllSlots();
            return;
        }
        if (!m_slots.empty() && sameSlotUnits(m_slots, units)) {
            // Same units and contents: timings and presentations change in place.
            const bool changed = !std::equal(units.begin(), units.end(), m_slots.begin(), m_slots.end(),
                                             [](const auto& unit, const auto& slot) { return unit == slot.unit; });
            for (size_t i = 0; i < units.size(); ++i) m_slots[i].unit = units[i];
            ++m_slotsVersion;
            m_previewTimingOriginals.reset();
            m_exportHeldKey.reset();
            m_lastScrubSeekTicks.reset();
            ++m_installGeneration;
            m_activeUnitID.reset();
            // New timings make a new composition; the same units keep the one they have.
            if (changed || m_compositionPlayers.empty()) {
                resetPreviewComposition(false);
                schedulePreviewCompositionBuild();
            }
            return;
        }
        // Media of units that stay (same id and content) are kept; the rest are opened below.
        for (const auto& unit : units) {
            ScreenContentSlot slot;
            slot.unit = unit;
            for (const auto& old : m_slots)
                if (old.unit.id == unit.id && old.unit.content.isSameContent(unit.content)) {
                    slot = old;
                    slot.unit = unit;
                }
            built.push_back(std::move(slot));
        }
    }
    for (auto& slot : built)
        if (slot.unit.isVideo() && !slot.sourceDuration) prepareVideo(slot);
    std::lock_guard lock(m_lock);
    std::vector<DeviceScreenContentUnit> oldUnits;
    for (const auto& slot : m_slots) oldUnits.push_back(slot.unit);
    std::set<const VideoPlayer*> kept;
    for (const auto& slot : built)
        if (slot.video) kept.insert(slot.video->player.get());
    for (const auto& player : allPlayers())
        if (!kept.count(player.get())) player->pause();
    for (auto it = m_exportReaders.begin(); it != m_exportReaders.end();) {
        const bool stays = std::any_of(built.begin(), built.end(), [&](const auto& s) { return s.unit.id == it->first; });
        if (!stays) {
            it->second->close();
            it = m_exportReaders.erase(it);
        } else {
            ++it;
        }
    }
    m_slots = std::move(built);
    ++m_slotsVersion;
    m_previewTimingOriginals.reset();
    m_exportHeldKey.reset();
    m_activeUnitID.reset();
    m_lastScrubSeekTicks.reset();
    m_playbackRequest.reset();
    ++m_installGeneration;
    // A split or a join leaves the movie as it was: the installed composition plays on.
    if (adoptSplitOrJoin(oldUnits, units)) {
        ++m_previewBuildGeneration;
        return;
    }
    resetPreviewComposition(false);
    schedulePreviewCompositionBuild();
}

void DeviceScreenContentTimeline::previewUnits(const std::optional<std::vector<DeviceScreenContentUnit>>& units) {
    std::unique_lock lock(m_lock);
    std::vector<DeviceScreenContentUnit> shown;
    if (units) {
        if (units->size() != m_slots.size()) return;
        std::set<Uuid> slotIDs, unitIDs;
        bool same = true;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            slotIDs.insert(m_slots[i].unit.id);
            unitIDs.insert((*units)[i].id);
            same = same && m_slots[i].unit == (*units)[i];
        }
        if (same || slotIDs != unitIDs) return;
        if (!m_previewTimingOriginals) {
            m_previewTimingOriginals.emplace();
            for (const auto& slot : m_slots) m_previewTimingOriginals->push_back(slot.unit);
        }
        shown = *units;
    } else {
        if (!m_previewTimingOriginals) return;
        shown = std::move(*m_previewTimingOriginals);
        m_previewTimingOriginals.reset();
    }
    // Media, stills and measurements stay; only the units' timings change.
    for (auto& slot : m_slots)
        for (const auto& unit : shown)
            if (unit.id == slot.unit.id) slot.unit = unit;
    ++m_slotsVersion;
    // The active unit's player may now have to start elsewhere: the next pass installs it again.
    m_activeUnitID.reset();
    m_lastScrubSeekTicks.reset();
    m_playbackRequest.reset();
    m_exportHeldKey.reset();
    const auto mode = m_mode.value_or(DeviceScreenContentPresentationMode::previewScrubbing);
    const double time = m_presentationTime;
    const auto players = allPlayers();
    lock.unlock();
    for (const auto& player : players) player->pause();
    update(time, mode);
}

bool DeviceScreenContentTimeline::isPreviewingTimings() const {
    std::lock_guard lock(m_lock);
    return m_previewTimingOriginals.has_value();
}

std::optional<DeviceScreenContentTimeline::Resolved> DeviceScreenContentTimeline::resolve(double t, double M) const {
    return resolve(m_slots, t, M);
}

std::optional<DeviceScreenContentTimeline::Resolved> DeviceScreenContentTimeline::resolve(
    const std::vector<ScreenContentSlot>& slotList, double t, double M) {
    std::vector<DeviceScreenContentUnit> units;
    units.reserve(slotList.size());
    for (const auto& slot : slotList) units.push_back(slot.unit);
    const auto layout = UniversalSceneLayoutTimeline::build(units, {}, M);
    const auto resolution = layout.resolution(t);
    if (!resolution) return std::nullopt;
    const auto endpoint = resolution->endpoint;
    for (const auto& slot : slotList) {
        if (slot.unit.id != resolution->id) continue;
        double c = t;
        if (endpoint == ScreenVideoHold::Endpoint::first) c = slot.unit.start;
        if (endpoint == ScreenVideoHold::Endpoint::last) c = slot.unit.start + slot.unit.duration;
        return Resolved{slot, endpoint, c};
    }
    return std::nullopt;
}

namespace {

ScreenVideoTiming::SourcePosition sourcePosition(const ScreenContentSlot& slot, double compositionTime) {
    const ScreenVideoTiming timing = slot.unit.resolvedVideoTiming();
    const double upper = slot.sourceDuration ? *slot.sourceDuration : timing.sourceStart + timing.sourceDuration;
    return timing.sourceTime(compositionTime - slot.unit.start, slot.sourceStart, upper);
}

}  // namespace

UniversalSceneLayoutTimeline DeviceScreenContentTimeline::universalLayoutTimeline(double movieDuration) const {
    std::lock_guard lock(m_lock);
    if (m_layoutCache && m_layoutCache->first == m_slotsVersion && m_layoutCache->second.duration == movieDuration)
        return m_layoutCache->second;
    std::vector<DeviceScreenContentUnit> units;
    std::map<Uuid, Size> sizes;
    units.reserve(m_slots.size());
    for (const auto& slot : m_slots) {
        units.push_back(slot.unit);
        std::optional<Size> size = slot.sourceSize;
        if (const auto* image = slot.unit.content.asImage(); image && image->image)
            size = Size{double(image->image->width()), double(image->image->height())};
        if (size) sizes.emplace(slot.unit.id, *size);  // the first slot of a unit keeps its size
    }
    m_layoutCache.emplace(m_slotsVersion, UniversalSceneLayoutTimeline::build(units, sizes, movieDuration));
    return m_layoutCache->second;
}

DeviceScreenContentTimeline::VideoSampler DeviceScreenContentTimeline::videoSampler(double movieDuration) const {
    std::lock_guard lock(m_lock);
    VideoSampler sampler{m_slots, movieDuration, {}};
    for (const auto& player : distinctPlayers(m_compositionPlayers)) sampler.compositionPlayers.push_back(player.get());
    return sampler;
}

std::optional<DeviceScreenContentTimeline::VideoSample> DeviceScreenContentTimeline::VideoSampler::sample(double time) const {
    const auto resolved = resolve(slotList, time, movieDuration);
    if (!resolved || !resolved->slot.video || !resolved->slot.video->asset || !resolved->slot.problem.empty())
        return std::nullopt;
    return VideoSample{resolved->slot.video->asset, sourcePosition(resolved->slot, resolved->compositionTime).sourceTime};
}

bool DeviceScreenContentTimeline::VideoSampler::plays(const VideoPlayer* player) const {
    if (player && std::find(compositionPlayers.begin(), compositionPlayers.end(), player) != compositionPlayers.end())
        return true;
    return player && std::any_of(slotList.begin(), slotList.end(),
                                 [&](const auto& slot) { return slot.video && slot.video->player.get() == player; });
}

DeviceScreenContentTimeline::Plan DeviceScreenContentTimeline::makePlan(const std::optional<Resolved>& resolved,
                                                                        DeviceScreenContentPresentationMode mode,
                                                                        const std::shared_ptr<DeviceScreenContentTarget>& target) {
    using Kind = Plan::Kind;
    Plan plan;
    auto resetInstall = [&] { ++m_installGeneration; };
    if (!resolved) {
        plan.kind = Kind::clear;
        plan.shouldClear = m_visible || m_activeUnitID.has_value();
        plan.notifyChange = mode != DeviceScreenContentPresentationMode::exportFrame;
        plan.playersToPause = allPlayers();
        m_activeUnitID.reset();
        m_lastScrubSeekTicks.reset();
        m_playbackRequest.reset();
        resetInstall();
        m_visible = false;
        return plan;
    }
    const auto& slot = resolved->slot;
    const auto& unit = slot.unit;
    const auto position = sourcePosition(slot, resolved->compositionTime);
    m_shouldPlay = mode == DeviceScreenContentPresentationMode::previewPlaying && !resolved->endpoint && !position.outside;

    if (mode == DeviceScreenContentPresentationMode::exportFrame) {
        std::optional<HeldExportKey> key;
        if (resolved->endpoint) key = HeldExportKey{unit.id, *resolved->endpoint, unit.duration, slot.sourceDuration};
        if (key && key == m_exportHeldKey) return plan;
        m_exportHeldKey.reset();
        m_playbackRequest.reset();
        resetInstall();
        plan.kind = Kind::exportFrame;
        plan.slot = slot;
        plan.time = resolved->compositionTime;
        plan.heldKey = key;
        return plan;
    }
    // Stills, placeholders and videos that cannot be shown (their sentence is a still).
    if (!unit.isVideo() || !slot.problem.empty()) {
        if (m_activeUnitID == unit.id) return plan;
        m_activeUnitID = unit.id;
        m_lastScrubSeekTicks.reset();
        resetInstall();
        plan.kind = Kind::installStatic;
        plan.slot = slot;
        plan.playersToPause = allPlayers();
        return plan;
    }
    if (!slot.sourceDuration || *slot.sourceDuration == 0 || !slot.video) {
        m_shouldPlay = false;
        m_activeUnitID.reset();
        m_playbackRequest.reset();
        resetInstall();
        plan.kind = Kind::clear;
        plan.playersToPause = allPlayers();
        plan.shouldClear = slot.sourceDuration && *slot.sourceDuration == 0;
        plan.notifyChange = true;
        return plan;
    }
    // The route: inside a clip's timed content the installed composition plays on the movie's clock
    // at rate 1; holds, timing previews and clips it does not hold play on their own player at the
    // section's rate.
    std::shared_ptr<VideoPlayer> compositionPlayer;
    if (!m_previewTimingOriginals && !resolved->endpoint && !position.outside)
        if (auto it = m_compositionPlayers.find(unit.id); it != m_compositionPlayers.end()) compositionPlayer = it->second;
    const auto& player = compositionPlayer ? compositionPlayer : slot.video->player;
    const double seekTime = compositionPlayer ? resolved->compositionTime : position.sourceTime;
    m_rate = compositionPlayer ? 1 : position.rate > 0 ? position.rate : 1;
    const bool installed = target->videoPlayer() == player;
    // From one clip of the composition into the next, the playing player stays as it is.
    if (compositionPlayer && installed && m_activeUnitID != unit.id && m_playbackRequest && m_shouldPlay)
        m_activeUnitID = unit.id;
    if (m_activeUnitID != unit.id || !installed) {
        m_playbackRequest.reset();
        m_activeUnitID = unit.id;
        m_lastScrubSeekTicks = ticks(seekTime);
        resetInstall();
        plan.kind = Kind::installVideo;
        plan.slot = slot;
        plan.player = player;
        plan.time = seekTime;
        plan.rate = m_rate;
        plan.generation = m_installGeneration;
        for (const auto& other : allPlayers())
            if (other != player) plan.playersToPause.push_back(other);
        return plan;
    }
    plan.player = player;
    plan.time = seekTime;
    plan.rate = m_rate;
    if (m_shouldPlay) {
        const std::pair<const VideoPlayer*, double> request{player.get(), m_rate};
        if (m_playbackRequest != request) {
            m_playbackRequest = request;
            m_recoveryAttempted = false;
            plan.kind = Kind::play;
        } else if (player->rate() != 0) {
            m_recoveryAttempted = false;
        } else if (!m_recoveryAttempted) {
            m_recoveryAttempted = true;
            plan.kind = Kind::play;
        }
        return plan;
    }
    m_playbackRequest.reset();
    if (m_lastScrubSeekTicks == ticks(seekTime)) {
        plan.kind = Kind::pause;
        return plan;
    }
    m_lastScrubSeekTicks = ticks(seekTime);
    plan.kind = Kind::seek;
    return plan;
}

void DeviceScreenContentTimeline::update(double time, DeviceScreenContentPresentationMode mode) {
    std::unique_lock lock(m_lock);
    auto target = m_target.lock();
    if (!target) return;
    if (m_presentationTime > time) {
        m_playbackRequest.reset();
        m_lastScrubSeekTicks.reset();
    }
    m_presentationTime = time;
    const auto resolved = resolve(time, target->documentDuration());
    const std::optional<ScreenVideoHold::Endpoint> endpoint = resolved ? resolved->endpoint : std::nullopt;
    if (!m_lastHoldEndpoint || *m_lastHoldEndpoint != endpoint) {
        m_lastHoldEndpoint = endpoint;
        m_lastScrubSeekTicks.reset();
        m_exportHeldKey.reset();
    }
    std::vector<std::shared_ptr<VideoPlayer>> pauseFirst;
    const auto oldMode = m_mode;
    m_mode = mode;
    if (oldMode == DeviceScreenContentPresentationMode::exportFrame && mode != DeviceScreenContentPresentationMode::exportFrame) {
        m_activeUnitID.reset();
        ++m_installGeneration;
    }
    if (!oldMode || *oldMode != mode) {
        m_lastScrubSeekTicks.reset();
        m_exportHeldKey.reset();
        m_playbackRequest.reset();
        if (mode != DeviceScreenContentPresentationMode::previewPlaying) pauseFirst = allPlayers();
    }
    const Plan plan = makePlan(resolved, mode, target);
    std::optional<DeviceScreenContentUnit> followPresentations;
    if (resolved && resolved->slot.video && plan.player && target->videoPlayer() == plan.player)
        followPresentations = resolved->slot.unit;
    lock.unlock();

    for (const auto& player : pauseFirst) player->pause();
    if (followPresentations) {
        onMain([&] {
            target->setVideoPresentation(followPresentations->videoPresentation);
            target->setDesktopPresentation(followPresentations->desktopPresentation);
        });
    }
    execute(plan, target);
    onMain([&] { target->updateScroll(time); });
}

void DeviceScreenContentTimeline::execute(const Plan& plan, const std::shared_ptr<DeviceScreenContentTarget>& target) {
    using Kind = Plan::Kind;
    for (const auto& player : plan.playersToPause) player->pause();
    std::weak_ptr<DeviceScreenContentTarget> weakTarget = target;
    auto redrawWhenSought = [weakTarget](std::shared_ptr<VideoPlayer> player) {
        std::weak_ptr<VideoPlayer> weakPlayer = player;
        return [weakTarget, weakPlayer](bool finished) {
            if (!finished) return;
            DispatchQueue::main().async([weakTarget, weakPlayer] {
                auto target = weakTarget.lock();
                auto player = weakPlayer.lock();
                if (target && player && target->videoPlayer() == player) target->requestCanvasRedraw();
            });
        };
    };
    switch (plan.kind) {
    case Kind::none: return;
    case Kind::clear:
        if (plan.shouldClear) onMain([&] { target->clearContent(plan.notifyChange); });
        return;
    case Kind::exportFrame: presentExportFrame(*plan.slot, target, plan.heldKey, plan.time); return;
    case Kind::pause: plan.player->pause(); return;
    case Kind::play:
        plan.player->seek(MediaTime{ticks(plan.time), 600000}, redrawWhenSought(plan.player));
        plan.player->setRate(plan.rate);
        return;
    case Kind::seek:
        plan.player->pause();
        plan.player->seek(MediaTime{ticks(plan.time), 600000}, redrawWhenSought(plan.player));
        return;
    case Kind::installVideo: {
        const auto& slot = *plan.slot;
        plan.player->pause();
        plan.player->seek(MediaTime{ticks(plan.time), 600000}, redrawWhenSought(plan.player));
        {
            std::lock_guard lock(m_lock);
            if (plan.generation != m_installGeneration || m_activeUnitID != slot.unit.id) return;  // overtaken
        }
        onMain([&] {
            target->setVideoPresentation(slot.unit.videoPresentation);
            target->setDesktopPresentation(slot.unit.desktopPresentation);
            // The player shows its pictures as stored; the screen turns them by the rotation.
            target->installVideoPlayer(plan.player, slot.sourceSize, slot.rotation, true);
        });
        std::lock_guard lock(m_lock);
        if (plan.generation != m_installGeneration) return;
        m_visible = true;
        if (m_mode == DeviceScreenContentPresentationMode::previewPlaying && m_shouldPlay) {
            m_playbackRequest = std::pair<const VideoPlayer*, double>{plan.player.get(), m_rate};
            m_recoveryAttempted = false;
            plan.player->setRate(m_rate);
        }
        return;
    }
    case Kind::installStatic: onMain([&] { installStill(*plan.slot, target, true); }); return;
    }
}

void DeviceScreenContentTimeline::installStill(const ScreenContentSlot& slot,
                                               const std::shared_ptr<DeviceScreenContentTarget>& target, bool redraw) {
    const auto& unit = slot.unit;
    target->setDesktopPresentation(unit.desktopPresentation);
    if (!slot.problem.empty()) {
        const Size size = target->screenPixelSize();
        const ImageRef sentence = screenProblemImage(slot.problem, size);
        target->installStill(sentence, false, false, false, redraw, nullptr, std::nullopt);
    } else if (const auto* image = unit.content.asImage()) {
        if (!image->image) return;
        std::optional<Size> logical;
        if (image->logicalSize && std::isfinite(image->logicalSize->width) && image->logicalSize->width > 0 &&
            std::isfinite(image->logicalSize->height) && image->logicalSize->height > 0)
            logical = image->logicalSize;
        target->installStill(image->image, image->generateColors, image->withArtboard, true, redraw, nullptr, logical);
    } else if (const auto* placeholder = unit.content.asPlaceholder()) {
        target->showPlaceholder(placeholder->type);
    } else {
        return;
    }
    std::lock_guard lock(m_lock);
    m_visible = true;
}

std::shared_ptr<ScreenVideoExportReader> DeviceScreenContentTimeline::exportReader(const ScreenContentSlot& slot) {
    std::lock_guard lock(m_lock);
    if (auto it = m_exportReaders.find(slot.unit.id); it != m_exportReaders.end()) return it->second;
    if (!slot.video) return nullptr;
    const int side = DeviceScreenServices::shared()->maximumTextureSize();
    auto reader = std::make_shared<ScreenVideoExportReader>(slot.video->asset, false, Size{double(side), double(side)});
    m_exportReaders[slot.unit.id] = reader;
    return reader;
}

void DeviceScreenContentTimeline::presentExportFrame(const ScreenContentSlot& slot,
                                                     const std::shared_ptr<DeviceScreenContentTarget>& target,
                                                     std::optional<HeldExportKey> key, double compositionTime) {
    const auto& unit = slot.unit;
    bool wasActive = false;
    std::vector<std::shared_ptr<VideoPlayer>> toPause;
    {
        std::lock_guard lock(m_lock);
        wasActive = m_activeUnitID == unit.id;
        if (!wasActive) toPause = allPlayers();
        m_activeUnitID = unit.id;
    }
    for (const auto& player : toPause) player->pause();
    if (!unit.isVideo() || !slot.problem.empty()) {
        if (wasActive) return;
        {
            std::lock_guard lock(m_lock);
            m_lastScrubSeekTicks.reset();
        }
        onMain([&] { installStill(slot, target, false); });
        return;
    }
    const double source = sourcePosition(slot, compositionTime).sourceTime;
    VideoFrame frame;
    if (auto reader = exportReader(slot)) {
        frame = reader->frame(source);
        if (!frame && source <= 1.0 / 600 && unit.duration > 1.0 / 600) frame = reader->frame(1.0 / 600);
    }
    if (!frame) {
        logDebug("DeviceScreenContentTimeline: export frame decode failed at " + std::to_string(compositionTime) +
                 "s for unit " + unit.id.uuidString());
        std::lock_guard lock(m_lock);
        m_visible = false;
        return;
    }
    onMain([&] {
        target->setVideoPresentation(unit.videoPresentation);
        target->setDesktopPresentation(unit.desktopPresentation);
        // Export frames come out upright already.
        target->presentFrame(ScreenExportFrame(borderedScreenFrame(*frame.image)), std::nullopt);
    });
    std::lock_guard lock(m_lock);
    m_visible = true;
    if (m_mode == DeviceScreenContentPresentationMode::exportFrame) m_exportHeldKey = key;
}

void DeviceScreenContentTimeline::releaseExportReaders() {
    std::map<Uuid, std::shared_ptr<ScreenVideoExportReader>> readers;
    {
        std::lock_guard lock(m_lock);
        readers.swap(m_exportReaders);
        m_exportHeldKey.reset();
    }
    for (auto& [id, reader] : readers) reader->close();
}

void DeviceScreenContentTimeline::setWindowRenderingOriginal(const Uuid& unitID, ImageRef image) {
    std::lock_guard lock(m_lock);
    if (image) m_windowRenderingOriginalByUnitID[unitID] = std::move(image);
    else m_windowRenderingOriginalByUnitID.erase(unitID);
}

ImageRef DeviceScreenContentTimeline::windowRenderingOriginal(const Uuid& unitID) const {
    std::lock_guard lock(m_lock);
    auto it = m_windowRenderingOriginalByUnitID.find(unitID);
    return it == m_windowRenderingOriginalByUnitID.end() ? nullptr : it->second;
}

}  // namespace pivora
