// DeviceScreen: an additional display of a multi-display device (the cover screen of a foldable).
// It has its own surface node with its own copy of the geometry and materials, its own content
// timeline of the units stored for its display id, and it is that timeline's target. The device
// holds its screens strongly; a screen holds its device weakly.
#pragma once

#include "model/devices/DeviceMetadata.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "scene/devices/ScreenContentEditing.h"
#include "platform/foundation/Geometry.h"
#include "state/services/StateServices.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pivora {

class Device;
class DeviceScreenContentTarget;
class DeviceScreenContentTimeline;
class ImageData;
class Material;
class Node;
class VideoPlayer;

class DeviceScreen : public StateDeviceScreen,
                     public ScreenContentEditing,
                     public std::enable_shared_from_this<DeviceScreen> {
public:
    static std::shared_ptr<DeviceScreen> make(DeviceScreenMetadata metadata, std::weak_ptr<Device> device,
                                              std::shared_ptr<Node> node, std::shared_ptr<Material> material);
    ~DeviceScreen() override;

    const DeviceScreenMetadata& metadata() const { return m_metadata; }
    const std::shared_ptr<Node>& node() const { return m_node; }
    const std::shared_ptr<Material>& material() const { return m_material; }
    const std::shared_ptr<DeviceScreenContentTimeline>& timeline() const { return m_timeline; }
    std::shared_ptr<VideoPlayer> videoPlayer() const;

    // The display's size as the document turns it: sides swapped for an odd quarter turn under
    // explicit poses. The installed content plays no part.
    Size effectiveScreenSize() const;
    // The clip's presentation; a video is laid out again at once, a still keeps it for the next video.
    void setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation);
    const std::optional<ScreenVideoPresentation>& videoPresentation() const { return m_videoPresentation; }
    // What is installed: the picture's size (none when cleared), whether it is a video, and the part
    // of an export frame's texture that holds the picture.
    std::optional<Size> installedContentSize() const { return m_contentSize; }
    bool contentIsVideo() const { return m_contentIsVideo; }
    // The largest scroll the current layout allows, in 0 ... 1.
    double maximumScroll() const { return m_maximumScroll; }

    // The picture the display shows now: its still, or the current picture of its video; null when
    // it shows none.
    std::shared_ptr<const ImageData> displayedImage() const;

    // Loads the units stored for this display into the timeline.
    void reloadTimelineUnits();
    // Shows nothing: black, no player; a placeholder on its way is dropped.
    void clearContent();
    // Shows a placeholder picture at the display's size, drawn on a later turn of the main queue;
    // dropped when anything is installed meanwhile or the display's size changed.
    void showPlaceholder(const PlaceholderType& type);
    // The placeholder shown or being drawn; none otherwise.
    const std::optional<PlaceholderType>& displayedPlaceholder() const { return m_displayedPlaceholder; }
    // Drops the slots and the player and clears the picture; the screen is gone from its device.
    void tearDown();

    // ScreenContentEditing: clips of this display, stored in the device's state under its id.
    EditingContext editingContext() const override;
    std::shared_ptr<NotificationCenter> notificationCenter() const override;
    // The clip under the playhead's content; the standard placeholder when none covers it.
    const DeviceScreenContentType& screenContents() const override;
    Size contentSize() const override { return effectiveScreenSize(); }
    void seek(double time) override;
    std::optional<DeviceScreenContentUnit> currentContentUnit() const override;
    std::vector<DeviceScreenContentUnit> contentUnits() const override;
    void setContent(const DeviceScreenContentType& content, double time, bool spread, const std::string& location) override;
    void setMediaFiles(const std::vector<std::string>& paths, double time, bool spread, bool generateColors,
                       bool withArtboard, const std::string& location) override;
    void replaceContent(const Uuid& unitID, const DeviceScreenContentType& content, const std::string& location) override;
    void replaceContentWithFile(const Uuid& unitID, const std::string& path, const std::string& location) override;

    // StateDeviceScreen
    std::string screenID() const override { return m_metadata.id; }
    std::shared_ptr<StateDevice> device() const override;
    std::shared_ptr<const ScreenImagePaletteRequest> screenPaletteRequest() const override { return nullptr; }
    const void* materialIdentity() const override { return m_material.get(); }
    double scroll() const override;
    void setScroll(double scroll) override;
    // Wrap modes, contents transform and scroll range of the material, from the display's size and
    // quarter turns, the installed content, the presentation and the scroll.
    void updateMaterialTransform() override;
    void notifyChanged() override {}

    // Turns a node's geometry into its own copy holding copies of its materials, so that the
    // display's material can change without touching other nodes that shared them.
    static void detachGeometry(Node& node);

private:
    DeviceScreen() = default;
    class Target;
    friend class Target;

    DeviceScreenMetadata m_metadata;
    std::weak_ptr<Device> m_device;
    std::shared_ptr<Node> m_node;
    std::shared_ptr<Material> m_material;
    std::shared_ptr<DeviceScreenContentTarget> m_target;
    std::shared_ptr<DeviceScreenContentTimeline> m_timeline;
    mutable std::mutex m_mutex;
    std::shared_ptr<VideoPlayer> m_player;
    double m_scroll = 0;
    std::optional<Size> m_contentSize;
    bool m_contentIsVideo = false;
    std::optional<Rect> m_exportSamplingRect;
    std::optional<ScreenVideoPresentation> m_videoPresentation;
    double m_maximumScroll = 0;
    std::optional<PlaceholderType> m_displayedPlaceholder;
    // Raised by every install and clear; a placeholder drawn for an older value is dropped.
    int64_t m_placeholderGeneration = 0;
    bool m_showsEmptyTimelinePlaceholder = false;

    mutable DeviceScreenContentType m_shownContent;
    int64_t quarterTurns() const;
    // After a clip edit: the timeline loads the stored clips and shows the scene time.
    void showEditedClips();
    // Records what was installed and lays the material out for it.
    void installed(std::optional<Size> size, bool isVideo, std::optional<Rect> samplingRect);
};

}  // namespace pivora
