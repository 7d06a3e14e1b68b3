// The narrow interfaces through which the document state reaches objects of the scene, the canvas
// and the media layers that live above it. The state keeps a shown device, the custom scene, the
// device scene, a label store and the per-document media helpers through these interfaces; the
// subsystems that own those objects derive from them (or install a factory in `StateServices`).
// Wherever nothing is plugged in, the state still stores its values, registers undo and posts its
// notifications; only the call into the missing object is skipped.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/archive/KeyedCodable.h"
#include "platform/foundation/Color.h"

namespace pivora {

class NotificationCenter;
class UndoManager;
class PivoraState;
class DeviceState;
struct DeviceMetadata;
struct DeviceScreenContentType;
struct SavedDevice;
struct AudioUnit;
struct Text2DUnit;
struct ScreenImagePaletteRequest;

// The hub as the state sees it: where the state posts and where it registers undo (the hub's
// document's undo manager). Either may be absent.
class PivoraStateDelegate {
public:
    virtual ~PivoraStateDelegate() = default;
    virtual std::shared_ptr<NotificationCenter> stateNotificationCenter() = 0;
    virtual std::shared_ptr<UndoManager> stateUndoManager() = 0;
};

// The position, Euler angles and scale of a device's root node.
struct StateNodeTransform {
    double position[3] = {0, 0, 0};
    double eulerAngles[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
};

// A further display of a device model that turns with the lid: its angle about `axis` (0 x, 1 y,
// 2 z) is the lid angle times `factor` plus `offset`.
struct StateResolvedDisplay {
    int axis = 0;
    double factor = 1;
    double offset = 0;
};

class StateDevice;

// An additional screen of a shown device.
class StateDeviceScreen {
public:
    virtual ~StateDeviceScreen() = default;
    virtual std::string screenID() const = 0;
    virtual std::shared_ptr<StateDevice> device() const = 0;
    virtual std::shared_ptr<const ScreenImagePaletteRequest> screenPaletteRequest() const = 0;
    // Identity of the screen's material (compared, never dereferenced), or nullptr.
    virtual const void* materialIdentity() const = 0;
    virtual double scroll() const = 0;
    virtual void setScroll(double scroll) = 0;
    virtual void updateMaterialTransform() = 0;
    // Tells the screen's subscribers that it changed.
    virtual void notifyChanged() = 0;
};

// A device shown in the scene. The devices subsystem's `Device` implements it.
class StateDevice {
public:
    virtual ~StateDevice() = default;

    virtual std::string id() const = 0;
    virtual const DeviceMetadata& metadata() const = 0;
    virtual const DeviceScreenContentType& screenContents() const = 0;
    // The values of the device's coded form, copied now.
    virtual SavedDevice savedForm() const = 0;
    // The coded form of the device: {"id", "metadata", "screenContents", "duplicationSource"}.
    // Throws pivora::Error when a value cannot be coded.
    nlohmann::json codedForm() const;

    virtual std::shared_ptr<const ScreenImagePaletteRequest> activePalette() const = 0;
    virtual std::vector<std::shared_ptr<StateDeviceScreen>> additionalScreens() const = 0;
    // The transform of the device node's parent, or nullopt without a device node or parent.
    virtual std::optional<StateNodeTransform> rootNodeTransform() const = 0;
    // The corner radius of the model's first corner-adjustable plane; nullopt without model,
    // nodes or planes.
    virtual std::optional<double> firstCornerAdjustableRadius() const = 0;
    // Identity of the primary screen material, or nullptr when the model has none.
    virtual const void* primaryScreenMaterialIdentity() const = 0;

    // Lid: whether the model has its hinge node; the resolved further displays (nullopt when they
    // cannot be resolved); setting the hinge's x angle and a display's angle about its axis, each
    // keeping the other two angles.
    virtual bool hasHingeNode() const = 0;
    virtual std::optional<std::vector<StateResolvedDisplay>> resolvedDisplays() const = 0;
    virtual void setHingeEulerX(double angle) = 0;
    virtual void setDisplayAngle(size_t displayIndex, int axis, double angle) = 0;

    // Appearance as applied to the scene.
    virtual bool clay() const = 0;
    virtual void setClay(bool clay) = 0;
    virtual std::optional<Color> caseColor() const = 0;
    virtual void setCaseColor(std::optional<Color> color) = 0;
    virtual std::optional<Color> bandColor() const = 0;
    virtual void setBandColor(std::optional<Color> color) = 0;
    virtual bool showGlass() const = 0;
    virtual void setShowGlass(bool show) = 0;
    virtual bool isConnected() const = 0;
    virtual void applyClayMode() = 0;
    virtual void applyCaseColor() = 0;
    virtual void refreshColorMaterials() = 0;
    virtual void applyCaseColorMaterialPresets(const std::optional<Color>& color) = 0;
    virtual void applyBandColor() = 0;
    virtual void resetBandColor() = 0;
    virtual void applyFinishMaterialPresets(const std::optional<Color>& caseColor,
                                            const std::optional<Color>& bandColor) = 0;
    // Colour-buffer write mask of every glass material of the loaded model (15 all, 0 none).
    virtual void setGlassColorWriteMask(int mask) = 0;
    virtual void applyPropSurface(PivoraState& state) = 0;
    virtual void refreshBrowserPresentation() = 0;
    virtual void applyShadowCategoryMasks(bool showsEditChrome) = 0;

    // Screen contents of screen `index`; with registersUndo the device registers "Set Device Screen
    // Contents" itself.
    virtual void setScreenContents(const DeviceScreenContentType& contents, int index, bool registersUndo,
                                   bool secondOption) = 0;
    // One legacy screen-contents value of an old document (an image or a URL in the archive).
    virtual void applyLegacyScreenContent(const ArchiveValue& value) = 0;
    virtual void releaseResources() = 0;
};

// The document's user-built scene (an archived object).
class StateCustomScene : public KeyedCodable {
public:
    virtual void setNeedsCanvasSnapshot(bool needs) = 0;
    // The scene's weak hub; the state passes its delegate (the hub) on.
    virtual void setSharedDelegate(std::weak_ptr<PivoraStateDelegate> delegate) = 0;
};

// The catalogue scene a document is built on.
class StateDeviceScene {
public:
    virtual ~StateDeviceScene() = default;
    virtual std::optional<std::string> name() const = 0;
    virtual bool hasMultiShadowsController() const = 0;
    // The display name of the first shadow variant that is not hidden, or nullopt.
    virtual std::optional<std::string> visibleShadowName() const = 0;
};

// The 3D labels of one device (an archived object). Found by identity.
class StateLabelStore : public KeyedCodable {
public:
    // A new store with the same settings and copies of every label.
    virtual std::shared_ptr<StateLabelStore> duplicate() const = 0;
};

// A SceneKit-style animation player of the canvas, started and stopped by key.
class StateAnimationPlayer {
public:
    virtual ~StateAnimationPlayer() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

// The overlay media controller of a document.
class StateOverlayMedia {
public:
    virtual ~StateOverlayMedia() = default;
    virtual void sync(const std::vector<Text2DUnit>& units) = 0;
    virtual void close() = 0;
    // The file of the materialised embedded video with this id, read under the resources' lock;
    // nullopt without resources or file.
    virtual std::optional<std::string> materialisedVideoFile(const std::string& videoID) const = 0;
};

// The audio playback model of the canvas.
class StateAudioPlayback {
public:
    virtual ~StateAudioPlayback() = default;
    // Takes the list in place and returns true when the player can go on; false when it must be
    // rebuilt.
    virtual bool update(const std::vector<AudioUnit>& units) = 0;
    virtual void pausePlayer() = 0;
};

// Samples the shown screens' images into colour suggestions.
class StateScreenColorSuggestions {
public:
    virtual ~StateScreenColorSuggestions() = default;
    virtual void update(const std::vector<std::shared_ptr<const ScreenImagePaletteRequest>>& requests) = 0;
};

// Makes still frames of a background video.
class StateVideoFrameGenerator {
public:
    virtual ~StateVideoFrameGenerator() = default;
    virtual void cancelAllImageGeneration() = 0;
};

}  // namespace pivora
