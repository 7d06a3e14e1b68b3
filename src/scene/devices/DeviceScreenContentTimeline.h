// DeviceScreenContentTimeline: the player of one device screen's content units. It loads the units
// into slots (stills, muted video players with their measured source range) and, asked to show a
// scene time in a presentation mode, decides what the screen shows then (a still or placeholder, a
// playing or exactly scrubbed video, a held first or last frame, an exactly decoded export frame, or
// nothing) and makes the screen show it through its DeviceScreenContentTarget.
//
// Work is split in three: resolving the time to a slot (holds included), choosing a plan from that,
// the mode and the remembered bookkeeping (both under the one lock), and executing the plan outside
// the lock, with calls into the screen on the main thread. A pass repeated every frame with nothing
// changed ends in "none": no second install, no second seek to one frame, no second decode of a held
// frame.
//
// Preview composition: when a screen has several videos, or one with a timing of its own, a build
// queue lays them out as one composition on the movie's clock (sections faster or slower, cut
// points, gaps), installed on the main thread with one muted player; the presentation then drives
// that player with the movie time at rate 1. Holds, timing previews and clips left out of it play on their own players at the
// section's rate. A build overtaken by newer slots is thrown away.
//
// A video that cannot be shown (missing, no video track, damaged, absurd size or length) gets a slot
// with a problem sentence: the screen shows that sentence and nothing plays; other units play on.
#pragma once

#include "model/screens/DeviceScreenContentPresentationMode.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "model/screens/ScreenVideoHolds.h"
#include "model/screens/UniversalSceneLayoutTimeline.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class DeviceScreenContentTarget;
class DispatchQueue;
class MediaAsset;
class ScreenVideoComposition;
class ScreenVideoExportReader;
class VideoPlayer;

struct ScreenVideoMedia {
    std::shared_ptr<const MediaAsset> asset;
    std::shared_ptr<VideoPlayer> player;  // muted, paused until a plan starts it
};

struct ScreenContentSlot {
    DeviceScreenContentUnit unit;
    std::optional<ScreenVideoMedia> video;
    // End of the media's playable source range once measured (0 when it could not be), absent before.
    std::optional<double> sourceDuration;
    double sourceStart = 0;
    std::optional<Size> sourceSize;   // upright picture size
    std::optional<double> rotation;   // degrees the stored pictures turn to stand upright
    std::string problem;              // why the video cannot be shown; empty when it can
};

class DeviceScreenContentTimeline : public std::enable_shared_from_this<DeviceScreenContentTimeline> {
public:
    static std::shared_ptr<DeviceScreenContentTimeline> make();
    ~DeviceScreenContentTimeline();

    void setTarget(std::weak_ptr<DeviceScreenContentTarget> target);
    // Replaces the slots when unit identities or contents changed, else refreshes their units.
    void load(const std::vector<DeviceScreenContentUnit>& units);
    // One presentation pass at a scene time.
    void update(double time, DeviceScreenContentPresentationMode mode);
    // While a clip's time is dragged, the screen shows the candidate timings of the same units (same
    // ids, same count) without storing them; none ends the preview and shows the stored timings
    // again. A list that is not the slots' units again, or equals them, changes nothing.
    void previewUnits(const std::optional<std::vector<DeviceScreenContentUnit>>& units);
    bool isPreviewingTimings() const;
    // Closes the export readers once an export is over.
    void releaseExportReaders();

    // The unrendered pictures of image clips by unit, kept so a content window can be drawn again
    // from the original; a null picture forgets the unit.
    void setWindowRenderingOriginal(const Uuid& unitID, ImageRef image);
    ImageRef windowRenderingOriginal(const Uuid& unitID) const;

    // What a copy of the screen shows at a movie time, answered from a copy of the slots (any
    // thread): the video file and the time in it, with the units' retiming and held frames; none
    // where the screen shows no video. `plays` tells whether a player belongs to these slots.
    struct VideoSample {
        std::shared_ptr<const MediaAsset> asset;
        double fileTime = 0;
    };
    struct VideoSampler {
        std::vector<ScreenContentSlot> slotList;
        double movieDuration = 0;
        std::vector<const VideoPlayer*> compositionPlayers;
        std::optional<VideoSample> sample(double time) const;
        bool plays(const VideoPlayer* player) const;
    };
    VideoSampler videoSampler(double movieDuration) const;

    // Which unit is on the screen over a movie of the given duration and how large its media is: the
    // slots' units with the pixel sizes of their loaded pictures and videos (where two slots carry one
    // unit, the first one's size). The last one built is reused while the slots and the duration stay.
    UniversalSceneLayoutTimeline universalLayoutTimeline(double movieDuration) const;

    // The player of the installed preview composition that holds the unit; none while no composition
    // holds it (not built yet, or the unit plays on its own player).
    std::shared_ptr<VideoPlayer> previewCompositionPlayer(const Uuid& unitID) const;

    // The unit shown or being given to the screen; none when nothing is.
    std::optional<Uuid> activeUnitID() const;
    std::vector<ScreenContentSlot> contentSlots() const;
    // The sentences of the units whose video cannot be shown, by unit.
    std::map<Uuid, std::string> problems() const;

    // A request to install a preview video on a player. While a preview build runs the request is
    // parked, and it is carried out once, when the build of its generation finishes and only while
    // its unit is still the active one.
    struct PreviewVideoRequestKey {
        Uuid unitID;
        const VideoPlayer* playerID = nullptr;  // the player, compared by identity
        int64_t timeValue = 0;                  // presentation time on the timeline's time scale
        friend bool operator==(const PreviewVideoRequestKey&, const PreviewVideoRequestKey&) = default;
    };
    struct PendingPreviewVideoInstall {
        int64_t generation = 0;
        std::optional<PreviewVideoRequestKey> request;

        bool hasRequest() const { return request.has_value(); }
        bool isPending(const PreviewVideoRequestKey& key) const { return request && *request == key; }
        // Clears the parked request when it is for the unit and the generation; true when it did.
        bool consume(const Uuid& unitID, int64_t finishedGeneration) {
            if (!request || request->unitID != unitID || finishedGeneration != generation) return false;
            request.reset();
            return true;
        }
        bool consume(const Uuid& unitID, int64_t finishedGeneration, const std::optional<Uuid>& activeUnitID) {
            if (!activeUnitID || *activeUnitID != unitID) return false;
            return consume(unitID, finishedGeneration);
        }
    };

private:
    DeviceScreenContentTimeline() = default;

    struct HeldExportKey {
        Uuid unitID;
        ScreenVideoHold::Endpoint endpoint;
        double clipDuration;
        std::optional<double> sourceDuration;
        friend bool operator==(const HeldExportKey&, const HeldExportKey&) = default;
    };
    struct Resolved {
        ScreenContentSlot slot;
        std::optional<ScreenVideoHold::Endpoint> endpoint;
        double compositionTime = 0;
    };
    struct Plan;

    std::optional<Resolved> resolve(double time, double movieDuration) const;
    static std::optional<Resolved> resolve(const std::vector<ScreenContentSlot>& slotList, double time, double movieDuration);
    Plan makePlan(const std::optional<Resolved>& resolved, DeviceScreenContentPresentationMode mode,
                  const std::shared_ptr<DeviceScreenContentTarget>& target);
    void execute(const Plan& plan, const std::shared_ptr<DeviceScreenContentTarget>& target);
    void presentExportFrame(const ScreenContentSlot& slot, const std::shared_ptr<DeviceScreenContentTarget>& target,
                            std::optional<HeldExportKey> key, double compositionTime);
    void installStill(const ScreenContentSlot& slot, const std::shared_ptr<DeviceScreenContentTarget>& target, bool redraw);
    std::shared_ptr<ScreenVideoExportReader> exportReader(const ScreenContentSlot& slot);
    std::vector<std::shared_ptr<VideoPlayer>> allPlayers() const;
    void removeAllSlots();
    // Lock held: forgets the installed composition (its players paused; emptied too when discarded)
    // and overtakes any build still running.
    void resetPreviewComposition(bool discard);
    // Lock held: starts a build of the slots' composition when the screen needs one.
    void schedulePreviewCompositionBuild();
    // Main thread: makes the players of a finished build and shows the screen through them, unless
    // the slots changed since the build was scheduled.
    void installPreviewComposition(const std::map<std::string, std::shared_ptr<const ScreenVideoComposition>>& compositions,
                                   int64_t generation);
    // Lock held: whether the installed composition still plays newUnits because they are oldUnits
    // with one clip split in two, or two neighbours joined (the movie is the same); its players then
    // follow the clips' ids.
    bool adoptSplitOrJoin(const std::vector<DeviceScreenContentUnit>& oldUnits,
                          const std::vector<DeviceScreenContentUnit>& newUnits);

    mutable std::mutex m_lock;
    std::weak_ptr<DeviceScreenContentTarget> m_target;
    std::vector<ScreenContentSlot> m_slots;
    std::optional<Uuid> m_activeUnitID;
    std::optional<int64_t> m_lastScrubSeekTicks;
    std::optional<DeviceScreenContentPresentationMode> m_mode;
    double m_presentationTime = 0;
    bool m_shouldPlay = false;
    double m_rate = 1;
    std::optional<std::pair<const VideoPlayer*, double>> m_playbackRequest;
    bool m_recoveryAttempted = false;
    std::optional<std::optional<ScreenVideoHold::Endpoint>> m_lastHoldEndpoint;
    std::optional<HeldExportKey> m_exportHeldKey;
    std::map<Uuid, std::shared_ptr<ScreenVideoExportReader>> m_exportReaders;
    bool m_visible = false;
    int64_t m_installGeneration = 0;
    // Bumped whenever the slots' units or media change; the cached layout belongs to one value.
    int64_t m_slotsVersion = 0;
    mutable std::optional<std::pair<int64_t, UniversalSceneLayoutTimeline>> m_layoutCache;
    // The stored units while a timing preview shows candidate ones.
    std::optional<std::vector<DeviceScreenContentUnit>> m_previewTimingOriginals;
    std::map<Uuid, ImageRef> m_windowRenderingOriginalByUnitID;
    // The installed preview composition: its player for each unit it holds.
    std::map<Uuid, std::shared_ptr<VideoPlayer>> m_compositionPlayers;
    int64_t m_previewBuildGeneration = 0;
    std::shared_ptr<DispatchQueue> m_buildQueue;
};

// The picture a screen shows instead of a video it cannot play: the sentence, centred.
ImageRef screenProblemImage(const std::string& sentence, Size size);

}  // namespace pivora
