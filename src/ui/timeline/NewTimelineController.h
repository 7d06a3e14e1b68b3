// The controller of a document window's timeline. It owns the window's `TimelineState`, is its
// delegate and its document (over the window's `PivoraState`), and keeps it in step with the
// document: it follows the document's notifications, rebuilds the device tracks, the camera moves
// and the marker times, maps the document's animation state onto the play state, puts the canvas at
// the playhead and mirrors the timeline's selections back into the document. The window reaches it
// as its `WindowTimelineController` (Play/Pause, Select All, Delete, the zoom commands).
//
// Made with `make`, connected once to the window's hub and canvas, torn down when the document
// closes. Main thread only.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"
#include "timeline/TimelineState.h"
#include "ui/shell/WindowMenuCommands.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class CanvasViewController;
class PivoraState;
class Shared;
class StateDevice;

// Removes the selected moves (each named by its span; touching spans make one run) from entries
// timed by the running sum of their durations, so that later entries keep their times: a run from
// the start is held in the pose it arrived at; a run within the list holds the pose at its start for
// its length and cuts to the entry after it; a run that ends the list leaves the entry at its start
// as the last. copyPose makes the new entries. Fewer than two entries left give an empty list.
template <class Entry>
std::vector<std::shared_ptr<Entry>> deleteSelectedAnimations(
    const std::vector<std::shared_ptr<Entry>>& entries, const std::vector<TimelineAnimation>& removed,
    const std::function<std::shared_ptr<Entry>(const Entry&)>& copyPose);

class NewTimelineController final : public TimelineStateDelegate,
                                    public TimelineDocument,
                                    public WindowTimelineController,
                                    public std::enable_shared_from_this<NewTimelineController> {
    struct Token {};

public:
    // A controller with its timeline state; it is the state's delegate from here on.
    static std::shared_ptr<NewTimelineController> make();
    explicit NewTimelineController(Token);
    ~NewTimelineController() override;

    // Follows the hub's document (its notifications and published values) and drives this canvas.
    // Puts the scene time at 0 and copies the document's timeline values into the state.
    void connectToShared(const std::shared_ptr<Shared>& shared, const std::shared_ptr<CanvasViewController>& canvas);
    // Drops every subscription, returns the state to edit mode and leaves it without delegate.
    void tearDown();

    const std::shared_ptr<TimelineState>& state() const { return timelineState_; }

    // Track reload and derived values.
    void reloadTracks(bool selectionRefresh);
    DeviceTrackState makeDeviceTrack(const StateDevice& device) const;
    void refreshCameraAnimations();
    std::vector<double> timelineEdgeTimes() const;
    static std::vector<double> normalizedMarkerTimes(std::vector<double> times);
    void refreshMarkerTimes();
    void applyDeviceContents(double time);
    // The document's animation state as the state's play flag (presenting leaves it).
    void updatePlayState(int animationState);

    // Select All, the playhead and its edges.
    void selectAllTimelineItems();
    double canvasPlayheadTime() const;
    void syncSceneTimeToPlayhead();
    void selectCameraEdges(double time);
    void selectDeviceAnimationEdges(const std::string& deviceID, double time);

    // TimelineDocument.
    void endManualPreview() override;
    ChromeVisibility sceneEditChromeVisibility() const override;
    void setSceneEditChromeVisibility(ChromeVisibility visibility) override;
    void setAnimationState(PlayMode mode) override;
    void refreshPlayersForAnimationSubState(bool keepActive) override;
    std::vector<FocusBlurUnit> focusBlurUnits() const override;
    bool hasSelectedKeyframes() const override;
    std::optional<DeviceScreenContentUnit> addRetimeSection(bool fast, const Uuid& unitID, double time) override;
    bool splitScreenContentUnit(const DeviceScreenContentUnit& unit, double time) override;
    bool shownDeviceHasArtboard(const std::string& deviceID) const override;
    double levitation(const std::string& deviceID, double time) const override;
    std::optional<DeviceLevitationUnit> addLevitationUnit(const std::string& deviceID, double start, double duration,
                                                          double startValue, double endValue) override;
    void commitLevitationUnitTiming(const DeviceLevitationUnit& unit, std::optional<double> startDelta,
                                    std::optional<double> endDelta) override;

    // TimelineStateDelegate.
    TimelineDocument* timelineDocument() override;
    void setAnimationSelections(const std::vector<TimelineAnimationSelection>&) override;
    void setAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>&) override;
    void setSelectedText2DUnits(const UuidSet&) override;
    void setText2DUnitEdgeSelections(const std::vector<Text2DUnitEdgeSelection>&) override;
    void setAudioUnitSelections(const UuidSet&) override;
    void setFocusBlurUnitSelections(const UuidSet&) override;
    void setFocusBlurUnitEdgeSelections(const std::vector<FocusBlurUnitEdgeSelection>&) override;
    void setDeviceAnimationSelections(const std::vector<TimelineAnimationSelection>&, const std::string&) override;
    void setDeviceAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>&,
                                          const std::string&) override;
    void setDeviceLidRotationUnitSelections(const UuidSet&, const std::string&) override;
    void setDeviceLidRotationUnitEdgeSelections(const std::vector<DeviceLidRotationUnitEdgeSelection>&,
                                                const std::string&) override;
    void setDeviceLevitationUnitSelections(const UuidSet&, const std::string&) override;
    void setDeviceLevitationUnitEdgeSelections(const std::vector<DeviceLevitationUnitEdgeSelection>&,
                                               const std::string&) override;
    void setDeviceScreenScrollUnitSelections(const UuidSet&, const std::string&) override;
    void setDeviceScreenScrollUnitEdgeSelections(const std::vector<DeviceScreenScrollUnitEdgeSelection>&,
                                                 const std::string&) override;
    void setDeviceScreenContentSelections(const UuidSet&, const std::string&) override;
    void setDeviceScreenContentEdgeSelections(const std::vector<DeviceScreenContentUnitEdgeSelection>&,
                                              const std::string&) override;
    void selectDeviceFromTimeline(const std::string& deviceID) override;
    void selectDeviceScreen(const std::string& deviceID, const std::optional<std::string>& screenID) override;
    void deleteSelection() override;
    void reloadTracks() override { reloadTracks(false); }
    void syncCanvasToPlayhead() override;
    void scrubScene(double time) override;
    void updatePlayState(TimelineDocument::PlayMode mode, double time) override;
    bool moveSelectedLevitationUnits(const std::string& deviceID, const DeviceLevitationUnit& unit,
                                     double by) override;

    // WindowTimelineController.
    TimelineState* timelineState() override { return timelineState_.get(); }
    void addCameraKeyframeAtPlayhead() override;
    void selectAll() override { selectAllTimelineItems(); }
    std::optional<bool> validateClipboardMenuItem(const std::string& action) override;
    bool rippleDelete() override;
    bool splitCameraMove(const TimelineAnimation& span, double time) override;
    void addCameraRetimeSection(const TimelineAnimation& span, double time) override;

    // The id of a device the timeline asked the canvas to select, until the next selected-device
    // delivery.
    const std::optional<std::string>& pendingTimelineDeviceSelectionID() const { return pendingDeviceSelectionID_; }

private:
    std::shared_ptr<PivoraState> document() const { return rs_.lock(); }
    std::shared_ptr<CanvasViewController> canvas() const { return canvas_.lock(); }
    void setUpSubscriptions();
    void deviceSelectionMayHaveChanged();
    void sceneTimeChanged(double time);
    void selectedKeyframesChanged(const std::any& object);
    void mirrorCameraAnimationSelections(const std::vector<TimelineAnimationSelection>& selections);
    void mirrorCameraEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>& edges);
    void mirrorDeviceAnimationSelections(const std::string& deviceID,
                                         const std::vector<TimelineAnimationSelection>& selections);
    void mirrorDeviceAnimationEdgeSelections(const std::string& deviceID,
                                             const std::vector<TimelineAnimationEdgeSelection>& edges);
    void mirrorText2DEdgeSelections(const std::vector<Text2DUnitEdgeSelection>& edges);
    bool deleteSelectedDeviceAnimations(const std::string& deviceID);
    std::vector<TimelineAnimation> deviceMovementSpans(const std::string& deviceID) const;
    void clearCompeting(const TimelineSelectionOwner& owner);
    bool automaticWriting() const;

    const std::shared_ptr<TimelineState> timelineState_ = std::make_shared<TimelineState>();
    std::weak_ptr<PivoraState> rs_;
    std::weak_ptr<Shared> shared_;
    std::weak_ptr<CanvasViewController> canvas_;
    std::vector<AnyCancellable> bin_;
    NotificationObserverBag documentNotificationObservers_;
    bool isMirroringEdgeSelection_ = false;
    std::optional<std::string> pendingDeviceSelectionID_;
    // The shown and selected devices the tracks were last built from.
    std::vector<std::string> trackedDeviceIDs_;
    std::optional<std::string> trackedSelectedDeviceID_;
    bool deviceCheckPending_ = false;
    bool tornDown_ = false;
};

}  // namespace pivora
