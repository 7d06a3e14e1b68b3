// The process-wide hooks through which subsystems above the document state plug in what the state
// calls but does not own: factories of per-document helpers, decoders of archived objects that
// belong to other areas, and the state operations whose rules live with the timeline, span-unit and
// screen-content code. Each subsystem installs its hooks once at start-up (tests install their
// own). An empty hook is skipped: the state's own steps still run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pivora {

class PivoraState;
struct PivoraStateValues;
class ArchiveValue;
class Keyframe;
class AspectRatio;
struct AudioUnit;
struct CameraConfig;
struct MaterialContents;
class StateDevice;
class StateDeviceScene;
class StateOverlayMedia;
class StateAudioPlayback;
class StateScreenColorSuggestions;
class StateLabelStore;
struct DeviceScreenContentUnit;
enum class DeviceScreenContentPresentationMode;

struct StateHooks {
    using KeyframeList = std::vector<std::shared_ptr<Keyframe>>;

    // Per-document helpers the state cannot make itself.
    std::function<std::shared_ptr<StateOverlayMedia>(PivoraState&)> makeOverlayMedia;
    std::function<std::shared_ptr<StateAudioPlayback>(PivoraState&, const std::vector<AudioUnit>&, double sceneTime)>
        makeAudioPlayback;
    std::function<std::shared_ptr<StateScreenColorSuggestions>()> makeScreenColorSuggestions;

    // Decoding and lookups. decodeDevice throws pivora::Error when the coded device is unreadable.
    std::function<std::shared_ptr<StateDevice>(const nlohmann::json&)> decodeDevice;
    std::function<std::shared_ptr<StateDeviceScene>(const std::string& name)> deviceSceneNamed;
    // The keyed archive of a label store as bytes, and back (nullptr when it is no label store).
    std::function<std::vector<uint8_t>(const std::shared_ptr<StateLabelStore>&)> archiveLabelStore;
    std::function<std::shared_ptr<StateLabelStore>(const std::vector<uint8_t>&)> unarchiveLabelStore;
    // The first built-in aspect-ratio preset, the aspect ratio of a new document.
    std::function<std::shared_ptr<AspectRatio>()> initialAspectRatio;
    // The camera keyframes a new document starts with (empty when they cannot be read).
    std::function<KeyframeList()> defaultKeyframes;
    std::function<KeyframeList(const KeyframeList&)> convertLegacyCameraKeyframes;
    std::function<CameraConfig()> cameraConfigOfNewCamera;
    std::function<std::optional<CameraConfig>(const ArchiveValue&)> cameraConfigFromLegacyCamera;
    // Environment contents of an old document's environment object; nullopt when the object is no
    // legacy environment; throws pivora::Error when it cannot be converted.
    std::function<std::optional<MaterialContents>(const ArchiveValue&)> legacyEnvironmentContents;
    std::function<std::optional<double>(const std::string& fileURL)> audioDurationOfFile;
    // Appends an event ("decodedMetadata", "noShownDevicesFoundInPivoraState") to the debug trail of
    // the current document, when there is one.
    std::function<void(const std::string& event)> appendDocumentTrailEvent;
    // Registers the archived classes of scene assembly ("Pivora.CustomScene", "Pivora.SceneLabelStore",
    // "Pivora.SceneLabel") so that documents holding them can be read.
    std::function<void()> registerSceneArchiveClasses;
    // The application's version string, absent when unknown.
    std::function<std::optional<std::string>()> applicationVersion;
    // The blur percentage users see for a camera f-stop.
    std::function<double(double fStop)> focusBlurPercentFromFStop;

    // State operations whose rules belong to the timeline, span units and screen contents.
    std::function<void(PivoraState&)> migratePropertyTimingsIfNeeded;
    std::function<void(PivoraState&)> migrateKeyframeLevitationToUnits;
    std::function<void(PivoraState&)> migrateKeyframeLidRotationToUnits;
    std::function<void(PivoraState&)> migrateLegacyScreenScroll;
    std::function<void(PivoraState&)> migrateLegacyCameraFocus;
    std::function<void(PivoraState&, double time)> applyLevitation;
    std::function<void(PivoraState&, double time)> applyLidRotation;
    std::function<void(PivoraState&, double time)> applyScreenScroll;
    std::function<void(PivoraState&, const std::string& deviceID)> reloadScreenContentTimelines;
    // Shows the devices' screen contents at a time in a presentation mode.
    std::function<void(PivoraState&, const std::vector<std::shared_ptr<StateDevice>>&, double time,
                       DeviceScreenContentPresentationMode)>
        applyScreenContents;
    // Shows candidate clips on a shown device's screens while a drag is in progress (none ends it).
    std::function<void(PivoraState&, const std::string& deviceID,
                       const std::optional<std::vector<DeviceScreenContentUnit>>& units)>
        previewScreenContentUnits;
    std::function<void(PivoraState&, std::optional<double> focusDistance, std::optional<double> blurPercent)>
        applyCameraFocusToSelectedFocusBlurEdges;
    std::function<std::optional<double>(PivoraState&, const std::string& deviceID,
                                        const std::optional<std::string>& screenID, double time)>
        screenScroll;

    // Facts about a screen video file (URL text), read at once on the calling thread: its playable
    // length in seconds, and its upright picture size. None without a usable video track.
    std::function<std::optional<double>(const std::string& videoURL)> screenVideoNaturalLength;
    std::function<std::optional<std::pair<double, double>>(const std::string& videoURL)> screenVideoNaturalSize;

    static StateHooks& shared();
};

}  // namespace pivora
