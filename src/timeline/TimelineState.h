// TimelineState: the observable state behind one document window's timeline panel. The timeline
// controller creates it, copies the document's timeline data into it (tracks, camera moves, units,
// items, duration) and is its delegate: the state hands every selection change back through the
// delegate, which mirrors it into the document, and reaches the document only through the
// delegate's `TimelineDocument`. The play position lives in a separate `TimelinePlaybackClock` so
// that only the views that show the playhead hear about it.
//
// Selections that change together run as one selection-update transaction: snapshot, mutate with
// forwarding suppressed, then publish each changed selection once, in a fixed order. Main thread only.
#pragma once

#include "model/audio/AudioUnit.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Published.h"
#include "timeline/TimelineRecords.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace pivora {

class PersonalCameraSession;
struct ScreenContentGap;

class TimelinePlaybackClock : public ObservableObject {
public:
    Published<double> position{this, 0.0};  // seconds
};

// What the timeline state reads and asks of the document state. The controller implements it over
// `PivoraState`.
class TimelineDocument {
public:
    enum class ChromeVisibility { visible, hiddenForPreview };
    enum class PlayMode { playback, editable };
    virtual ~TimelineDocument() = default;

    virtual void endManualPreview() = 0;
    virtual ChromeVisibility sceneEditChromeVisibility() const = 0;
    virtual void setSceneEditChromeVisibility(ChromeVisibility visibility) = 0;
    virtual void setAnimationState(PlayMode mode) = 0;
    virtual void refreshPlayersForAnimationSubState(bool keepActive) = 0;
    virtual std::vector<FocusBlurUnit> focusBlurUnits() const = 0;
    virtual bool hasSelectedKeyframes() const = 0;
    // Screen content edits; none / false when nothing changed.
    virtual std::optional<DeviceScreenContentUnit> addRetimeSection(bool fast, const Uuid& unitID, double time) = 0;
    virtual bool splitScreenContentUnit(const DeviceScreenContentUnit& unit, double time) = 0;
    // Levitation: whether a shown device with this id has an artboard, the levitation shown at a time,
    // adding a unit (undo "Add Levitation"), and storing a dragged unit's new timing (undo "Change
    // Levitation Time"; the document keeps it between its neighbours).
    virtual bool shownDeviceHasArtboard(const std::string& deviceID) const = 0;
    virtual double levitation(const std::string& deviceID, double time) const = 0;
    virtual std::optional<DeviceLevitationUnit> addLevitationUnit(const std::string& deviceID, double start,
                                                                  double duration, double startValue,
                                                                  double endValue) = 0;
    virtual void commitLevitationUnitTiming(const DeviceLevitationUnit& unit, std::optional<double> startDelta,
                                            std::optional<double> endDelta) = 0;
};

using UuidSet = std::set<Uuid>;
template <class T>
using ByDevice = std::map<std::string, T>;

// The controller's operations that the timeline state calls. The selection setters store the new
// value into the state when it differs and apply it to the document and canvas.
class TimelineStateDelegate {
public:
    virtual ~TimelineStateDelegate() = default;
    // The document state, or null when it is gone.
    virtual TimelineDocument* timelineDocument() = 0;

    virtual void setAnimationSelections(const std::vector<TimelineAnimationSelection>&) = 0;
    virtual void setAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>&) = 0;
    virtual void setSelectedText2DUnits(const UuidSet&) = 0;
    virtual void setText2DUnitEdgeSelections(const std::vector<Text2DUnitEdgeSelection>&) = 0;
    virtual void setAudioUnitSelections(const UuidSet&) = 0;
    virtual void setFocusBlurUnitSelections(const UuidSet&) = 0;
    virtual void setFocusBlurUnitEdgeSelections(const std::vector<FocusBlurUnitEdgeSelection>&) = 0;
    virtual void setDeviceAnimationSelections(const std::vector<TimelineAnimationSelection>&, const std::string&) = 0;
    virtual void setDeviceAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>&, const std::string&) = 0;
    virtual void setDeviceLidRotationUnitSelections(const UuidSet&, const std::string&) = 0;
    virtual void setDeviceLidRotationUnitEdgeSelections(const std::vector<DeviceLidRotationUnitEdgeSelection>&,
                                                        const std::string&) = 0;
    virtual void setDeviceLevitationUnitSelections(const UuidSet&, const std::string&) = 0;
    virtual void setDeviceLevitationUnitEdgeSelections(const std::vector<DeviceLevitationUnitEdgeSelection>&,
                                                       const std::string&) = 0;
    virtual void setDeviceScreenScrollUnitSelections(const UuidSet&, const std::string&) = 0;
    virtual void setDeviceScreenScrollUnitEdgeSelections(const std::vector<DeviceScreenScrollUnitEdgeSelection>&,
                                                         const std::string&) = 0;
    virtual void setDeviceScreenContentSelections(const UuidSet&, const std::string&) = 0;
    virtual void setDeviceScreenContentEdgeSelections(const std::vector<DeviceScreenContentUnitEdgeSelection>&,
                                                      const std::string&) = 0;

    virtual void selectDeviceFromTimeline(const std::string& deviceID) = 0;
    virtual void selectDeviceScreen(const std::string& deviceID, const std::optional<std::string>& screenID) = 0;
    virtual void deleteSelection() = 0;
    virtual void reloadTracks() = 0;
    virtual void syncCanvasToPlayhead() = 0;
    virtual void scrubScene(double time) = 0;
    virtual void updatePlayState(TimelineDocument::PlayMode mode, double time) = 0;
    // Moves the device's selected levitation units as a group; false when it did not.
    virtual bool moveSelectedLevitationUnits(const std::string& deviceID, const DeviceLevitationUnit& unit,
                                             double by) = 0;
};

// The seventeen published selections at one moment.
struct TimelineSelectionSnapshot {
    std::vector<TimelineAnimationSelection> animationSelections;
    std::vector<TimelineAnimationEdgeSelection> animationEdgeSelections;
    ByDevice<std::vector<TimelineAnimationSelection>> deviceAnimationSelections;
    ByDevice<std::vector<TimelineAnimationEdgeSelection>> deviceAnimationEdgeSelections;
    ByDevice<UuidSet> deviceLidRotationUnitSelections;
    ByDevice<UuidSet> deviceLevitationUnitSelections;
    ByDevice<std::vector<DeviceLidRotationUnitEdgeSelection>> deviceLidRotationUnitEdgeSelections;
    ByDevice<std::vector<DeviceLevitationUnitEdgeSelection>> deviceLevitationUnitEdgeSelections;
    ByDevice<UuidSet> deviceScreenScrollUnitSelections;
    ByDevice<std::vector<DeviceScreenScrollUnitEdgeSelection>> deviceScreenScrollUnitEdgeSelections;
    ByDevice<UuidSet> deviceScreenContentSelections;
    ByDevice<std::vector<DeviceScreenContentUnitEdgeSelection>> deviceScreenContentEdgeSelections;
    UuidSet focusBlurUnitSelections;
    std::vector<FocusBlurUnitEdgeSelection> focusBlurUnitEdgeSelections;
    UuidSet text2DUnitSelections;
    std::vector<Text2DUnitEdgeSelection> text2DUnitEdgeSelections;
    UuidSet audioUnitSelections;

    std::set<std::string> deviceIDs() const;
};

// The edges under the playhead at one time, compared component by component.
struct PlayheadEdgeContext {
    std::vector<TimelineAnimationEdgeSelection> camera;
    std::vector<std::vector<TimelineAnimationEdgeSelection>> deviceMovements;
    std::vector<std::vector<DeviceLidRotationUnitEdgeSelection>> lidRotations;
    std::vector<std::vector<DeviceLevitationUnitEdgeSelection>> levitations;
    std::vector<std::vector<DeviceScreenScrollUnitEdgeSelection>> screenScrolls;
    std::vector<Text2DUnitEdgeSelection> text2D;
    friend bool operator==(const PlayheadEdgeContext&, const PlayheadEdgeContext&) = default;
};

class TimelineState : public ObservableObject {
public:
    // Reads the keyframe writing mode and the row heights from the standard user defaults.
    TimelineState();
    ~TimelineState() override;

    std::optional<TimelineClipboardSelection> clipboardTransformEndpoint;
    Published<std::shared_ptr<PersonalCameraSession>> cameraSession{this};
    std::weak_ptr<TimelineStateDelegate> delegate;
    Published<std::optional<Size>> windowSize{this};
    bool suppressEdgeSelectionSyncForPlayPosition = false;
    const std::shared_ptr<TimelinePlaybackClock> playbackClock = std::make_shared<TimelinePlaybackClock>();

    Published<std::vector<TimelineAnimation>> animations{this};  // camera moves
    Published<std::optional<DeviceTrackState>> selectedDeviceTrack{this};
    Published<std::vector<DeviceTrackState>> deviceTracks{this};
    Published<ByDevice<std::vector<TimelineAnimationSelection>>> deviceAnimationSelections{this};
    Published<ByDevice<std::vector<TimelineAnimationEdgeSelection>>> deviceAnimationEdgeSelections{this};
    Published<ByDevice<UuidSet>> deviceLidRotationUnitSelections{this};
    Published<ByDevice<UuidSet>> deviceLevitationUnitSelections{this};
    Published<ByDevice<std::vector<DeviceLidRotationUnitEdgeSelection>>> deviceLidRotationUnitEdgeSelections{this};
    Published<ByDevice<std::vector<DeviceLevitationUnitEdgeSelection>>> deviceLevitationUnitEdgeSelections{this};
    ByDevice<Uuid> deviceLidRotationUnitSelectionAnchor;
    ByDevice<Uuid> deviceLevitationUnitSelectionAnchor;
    Published<ByDevice<UuidSet>> deviceScreenScrollUnitSelections{this};
    Published<ByDevice<std::vector<DeviceScreenScrollUnitEdgeSelection>>> deviceScreenScrollUnitEdgeSelections{this};
    ByDevice<Uuid> deviceScreenScrollUnitSelectionAnchor;
    Published<std::shared_ptr<const ScreenContentGap>> selectedScreenContentGap{this};
    Published<ByDevice<UuidSet>> deviceScreenContentSelections{this};
    Published<ByDevice<std::vector<DeviceScreenContentUnitEdgeSelection>>> deviceScreenContentEdgeSelections{this};
    ByDevice<Uuid> deviceScreenContentSelectionAnchor;
    Published<UuidSet> focusBlurUnitSelections{this};
    Published<std::vector<FocusBlurUnitEdgeSelection>> focusBlurUnitEdgeSelections{this};
    std::optional<Uuid> focusBlurUnitSelectionAnchor;
    Published<std::vector<AudioUnit>> audioUnits{this};
    Published<UuidSet> audioUnitSelections{this};
    Published<std::vector<Text2DUnit>> text2DUnits{this};
    Published<UuidSet> text2DUnitSelections{this};
    Published<std::vector<TimelineAnimationSelection>> animationSelections{this};
    Published<std::vector<TimelineAnimationEdgeSelection>> animationEdgeSelections{this};
    Published<std::vector<Text2DUnitEdgeSelection>> text2DUnitEdgeSelections{this};
    Published<bool> isPlaying{this, false};
    Published<double> totalDuration{this, 5.0};
    Published<std::int64_t> timelineModelRevision{this, 0};
    Published<std::optional<TimelineZoomRequest>> timelineZoomRequest{this};
    Published<std::optional<DeviceTimelineRevealRequest>> deviceContentToReveal{this};
    Published<std::vector<double>> alignmentMarkerTimes{this};
    // Heights of the resizable rows by row kind, from "timelineRowHeights", each clamped to 24...160.
    Published<std::map<std::string, double>> rowHeights{this};
    bool commandKeyActive = false;
    bool shiftKeyActive = false;
    bool optionKeyActive = false;
    bool isApplyingSelectionUpdate = false;
    Published<bool> automaticKeyframeWriting{this, false};
    Published<std::optional<CameraKeyframeWritingHint>> cameraKeyframeWritingHint{this};
    // Keeps the subscription to the "keyframeWritingMode" setting alive.
    AnyCancellable writingModeSubscription;

    // The view's key-flags monitor reports each change of the raw modifier bits here (Shift 1<<17,
    // Option 1<<19, Command 1<<20).
    void updateModifierFlags(std::uint64_t flags);
    // A new keyframe writing mode from the setting; switching clears the whole selection.
    void keyframeWritingModeDidChange(bool automatic);

    double playPosition() const { return playbackClock->position.get(); }
    void setPlayPosition(double time);
    PlayheadEdgeContext playheadEdgeContext(double time) const;
    std::optional<DeviceTrackState> deviceTrack(const std::string& deviceID) const;
    std::set<std::string> knownDeviceIDs() const;
    void applySelectionUpdate(bool applyScene, const std::function<void()>& mutation);

    // Setters that observe their field: the five scene-wide selections forward outside a
    // transaction; the camera moves and the selected track re-sync the edges under the playhead.
    void setAnimations(std::vector<TimelineAnimation> value);
    void setSelectedDeviceTrack(std::optional<DeviceTrackState> value);
    void setAnimationSelections(std::vector<TimelineAnimationSelection> value);
    void setAnimationEdgeSelections(std::vector<TimelineAnimationEdgeSelection> value);
    void setText2DUnitSelections(UuidSet value);
    void setText2DUnitEdgeSelections(std::vector<Text2DUnitEdgeSelection> value);
    void setAudioUnitSelections(UuidSet value);

    // Snapshot, publishing and clearing.
    TimelineSelectionSnapshot makeSelectionSnapshot() const;
    void publishSelectionChanges(const TimelineSelectionSnapshot& since);
    void clearCompetingSelections(const TimelineSelectionOwner& keeping);
    void clearSelection();
    void clearEdgeSelections();
    void storeLidRotationUnitSelection(const UuidSet& ids, const std::string& deviceID);
    void storeLevitationUnitSelection(const UuidSet& ids, const std::string& deviceID);
    void storeScreenScrollUnitSelection(const UuidSet& ids, const std::string& deviceID);
    void storeScreenContentUnitSelection(const UuidSet& ids, const std::string& deviceID);
    void storeFocusBlurUnitSelection(const UuidSet& ids);

    // Playback and playhead.
    void startPlayback();
    void enterEditMode();
    void movePlayhead(double time, bool syncScene, bool keepClipboardEndpoint);
    void syncEdgeSelectionsToPlayPosition(bool force);
    void syncEdgeSelectionsSilently();

    // Clicks and track commands.
    void handleCameraAnimationClick(double start, double end, bool isSelected);
    void handleDeviceAnimationClick(const std::string& deviceID, double start, double end, bool isSelected);
    void handleFocusBlurUnitClick(const Uuid& unitID, bool isSelected);
    void selectFocusBlurUnitForDeletion(const Uuid& unitID);
    void selectFocusBlurEdge(const Uuid& unitID, bool start, bool end, bool isSelected);
    void handleText2DUnitClick(const Uuid& itemID, bool isSelected);
    void selectText2DUnits(const UuidSet& ids, bool evenIfEmpty);
    void selectText2DEdge(const Uuid& itemID, const Text2DUnitKeyframeEdge& edge, bool isSelected);
    void selectText2DKeyframe(const Text2DUnit& item, const Uuid& keyframeID, bool isSelected);
    void handleAudioUnitClick(const Uuid& unitID, bool isSelected);
    void selectAudioUnit(const Uuid& unitID);
    void selectOnlyAudioUnit(const Uuid& unitID);
    void selectOnlyText2DUnit(const Uuid& itemID);
    void selectAllCameraAnimations();
    void removeAllUnits(const std::string& deviceID, DeviceTimelineContentScope scope,
                        const std::optional<std::string>& screenID);
    void removeAllFocusBlurUnits();
    void removeAudioUnit(const Uuid& unitID);

    // Unit bodies.
    void selectLidRotationUnit(const UuidSet& ids, const std::string& deviceID, bool extendSelection);
    void selectLevitationUnit(const UuidSet& ids, const std::string& deviceID, bool extendSelection);
    void selectScreenScrollUnit(const UuidSet& ids, const std::string& deviceID, bool extendSelection);
    void selectScreenContentUnit(const UuidSet& ids, const std::string& deviceID, bool extendSelection);
    void handleLidRotationUnitClick(const DeviceLidRotationUnit& unit, bool isSelected);
    void handleLevitationUnitClick(const DeviceLevitationUnit& unit, bool isSelected);
    void handleScreenScrollUnitClick(const DeviceScreenScrollUnit& unit, bool isSelected);
    void handleScreenContentUnitClick(const DeviceScreenContentUnit& unit, bool isSelected, bool shift, bool command);
    void selectLidRotationUnitForDeletion(const std::string& deviceID, const Uuid& unitID);
    void selectLevitationUnitForDeletion(const std::string& deviceID, const Uuid& unitID);
    void selectScreenScrollUnitForDeletion(const std::string& deviceID, const Uuid& unitID);
    void selectScreenContentUnitForDeletion(const std::string& deviceID, const Uuid& unitID);
    void addSpeedSectionAndSelect(bool fast, const DeviceScreenContentUnit& unit, double time);
    bool splitScreenContentUnitAndSelect(const DeviceScreenContentUnit& unit, double time);

    // Edges and reveals.
    void selectLidRotationEdge(const DeviceLidRotationUnit& unit, bool start, bool end, bool isSelected);
    void selectLevitationEdge(const DeviceLevitationUnit& unit, bool start, bool end, bool isSelected);
    void selectScreenScrollEdge(const DeviceScreenScrollUnit& unit, bool start, bool end, bool isSelected);
    void selectScreenContentEdge(const DeviceScreenContentUnit& unit, bool start, bool end, bool isSelected);
    void selectAnimationEdge(const std::optional<std::string>& deviceID, bool isStart, double start, double end);
    void selectCameraAnimationStartEdge(double start, double end);
    void selectCameraAnimationEndEdge(double start, double end);
    void selectDeviceAnimationStartEdge(const std::string& deviceID, double start, double end);
    void selectDeviceAnimationEndEdge(const std::string& deviceID, double start, double end);
    void selectAndRevealDeviceMovement(const std::optional<std::string>& deviceID, double start, double end);
    void selectAndRevealLidRotationUnit(const DeviceLidRotationUnit& unit);
    void selectAndRevealLevitationUnit(const DeviceLevitationUnit& unit);
    void selectAndRevealScreenScrollUnit(const DeviceScreenScrollUnit& unit);

    // The camera keyframe writing hint. The selected-edge step is offered on a later turn of the
    // main queue.
    bool shouldOfferManualCameraKeyframeHint() const;
    void offerManualCameraKeyframeHintIfNeeded();
    std::optional<TimelineAnimationEdgeSelection> nearestCameraAnimationEdge(double time) const;
    void offerSelectedCameraKeyframeHint(const TimelineAnimationEdgeSelection& edge);
    // The view reports that the bubble appeared; that step is remembered as seen.
    void keyframeWritingHintDidAppear();

    // Levitation.
    void addLevitationUnit(const std::string& deviceID, double time);
    void commitLevitationUnitDrag(const DeviceLevitationUnit& unit, std::optional<double> startDelta,
                                  std::optional<double> endDelta);

private:
    std::shared_ptr<TimelineStateDelegate> liveDelegate() const { return delegate.lock(); }
    TimelineDocument* document() const;
    void clearWritingHint();
    double clampedPlayPosition() const;
    void showChrome(TimelineDocument* doc);
    void syncPasses(bool publish, bool force, double t);
    void syncCameraEdgeSelections(bool publish, bool force, double t);
    void syncFocusBlurEdgeSelections(bool publish, bool force, double t);
    void syncCameraAnimationEdgeSelections(bool focusEdgesCleared, bool publish, bool force, double t);
    void syncText2DEdgeSelections(bool publish, bool force, double t);
    void syncDeviceAnimationEdgeSelections(bool publish, bool force, double t);
    void syncLidRotationEdgeSelections(bool publish, bool force, double t);
    void syncLevitationEdgeSelections(bool publish, bool force, double t);
    void syncScreenScrollEdgeSelections(bool publish, bool force, double t);
    void syncDeviceEdges();
    template <class Sel>
    void applyBodyClick(DeviceTimelineContentScope scope, const std::string& deviceID, const Uuid& clicked,
                        const std::vector<Uuid>& ordered, bool shift, bool command, bool isSelected);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pivora
