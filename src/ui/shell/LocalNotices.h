// Small services a document window calls: starting a multi-snapshot run when several pictures are
// dropped on the canvas and showing each picture on the first device for that run, posting a local
// desktop notice once the caller has permission, and finding a device model's screen-light node.
//
// The run itself (one still per file, progress, destination) belongs to still rendering, which
// installs `MultiSnapshot::makeRun`; until it does, starting a run fails with a sentence. Notices go
// to the desktop's notification area through `LocalNoticeCenter`, which reports when there is none.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/ImageRef.h"

namespace pivora {

class Node;
class PivoraState;
class StateDevice;
struct DeviceScreenContentType;

// The canvas's part of a run: it shows each picture the run renders.
class MultiSnapshotDelegate {
public:
    virtual ~MultiSnapshotDelegate() = default;
    virtual void showMultiSnapshotImage(const ImageRef& image) = 0;
};

// One multi-snapshot run, as still rendering makes it.
class MultiSnapshotRun {
public:
    virtual ~MultiSnapshotRun() = default;
    virtual void start() = 0;
    std::vector<std::string> files;
    std::weak_ptr<void> shared;  // the document's hub
    std::weak_ptr<MultiSnapshotDelegate> delegate;
};

struct MultiSnapshot {
    using RunFactory = std::function<std::shared_ptr<MultiSnapshotRun>(const std::vector<std::string>& files)>;
    static RunFactory& makeRun();

    // Makes a run for the dropped files, gives it the hub and the delegate, starts it and tracks
    // "multi_snapshot_started"; the caller keeps the result as its current run. Throws Error when
    // still rendering is not available.
    static std::shared_ptr<MultiSnapshotRun> start(const std::vector<std::string>& files, std::weak_ptr<void> shared,
                                                   std::weak_ptr<MultiSnapshotDelegate> delegate);

    // The image content a run shows: the picture at its own pixel size, no source file.
    static DeviceScreenContentType imageContent(const ImageRef& image);
    // Puts the picture on the first screen of the first shown device through setContents, then
    // redraws; does nothing (and answers false) when no device is shown.
    static bool showImage(const PivoraState& state, const ImageRef& image,
                          const std::function<void(StateDevice& device, const DeviceScreenContentType& contents)>& setContents,
                          const std::function<void()>& redraw);
};

struct LocalNotice {
    std::string identifier;  // a fresh UUID string
    std::string title;
    std::string body;
    bool defaultSound = true;
};

class LocalNoticeCenter {
public:
    // Delivers at once; throws Error with a sentence when the desktop cannot show notices.
    using Deliver = std::function<void(const LocalNotice& notice)>;
    static Deliver& deliver();
};

// Posts a notice when permission was granted; a failure is logged as "Error scheduling notification: …".
// Answers the notice that was handed to the centre, if any.
std::optional<LocalNotice> postLocalNotice(bool granted, const std::string& title, const std::string& body);

// The first descendant named "Screen_Light", else the first named "ScreenLight", else nothing.
std::shared_ptr<Node> screenLightNode(const Node& node);

}  // namespace pivora
