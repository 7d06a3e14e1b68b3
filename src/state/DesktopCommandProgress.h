// How far a desktop-screen command has got towards the screen: a command takes a revision number,
// and the progress stays active (the sidebar shows an indeterminate bar) until the canvas has
// rendered and presented a frame that contains that revision, confirmed by a second identical
// frame. Nested commands share the outermost command's revision. While the rendered view waits for
// a traced image nothing qualifies, and every change of presentation restarts the confirmation.
//
// `beginCommand`, `endCommand`, `cancel` and the settlement run on the main thread; the canvas calls
// `prepareFrame` before and `finishFrame` after each frame it renders (on its render thread, which may
// be the main thread); `activity` is always sent on the main thread, outside the lock. One per document.
#pragma once

#include "platform/foundation/Published.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pivora {

class DesktopCommandProgress : public std::enable_shared_from_this<DesktopCommandProgress> {
public:
    struct Frame {
        std::uint64_t command = 0;
        std::uint64_t presentation = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // How the canvas shows the scene: its own rendering, a traced image (made from a command
    // revision, when known), or the rendered view waiting for its first image.
    struct Presentation {
        enum class Kind { realtime, traced, awaitingTracedImage };
        Kind kind = Kind::realtime;
        std::optional<std::uint64_t> commandRevision;  // traced only
        static Presentation realtime() { return {}; }
        static Presentation traced(std::optional<std::uint64_t> revision) { return {Kind::traced, revision}; }
        static Presentation awaitingTracedImage() { return {Kind::awaitingTracedImage, std::nullopt}; }
        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    // True while a command's change has not been presented.
    CurrentValueSubject<bool> activity{false};

    // The outermost command's new revision; none for a nested command.
    std::optional<std::uint64_t> beginCommand();
    void endCommand(std::optional<std::uint64_t> revision);
    void cancel();
    void setPresentation(const Presentation& presentation);
    void prepareFrame();
    // `redraw` asks the canvas for another frame (run on the main thread).
    void finishFrame(std::function<void()> redraw);

    std::optional<std::uint64_t> appliedRevision() const;
    std::optional<std::uint64_t> pendingRevision() const;
    int commandDepth() const { return commandDepth_; }
    // Whether a command has begun and not ended (main thread).
    bool hasRunningCommands() const { return commandDepth_ > 0; }

    // The command pattern around a change: begin, the change, then (for the outermost command) the
    // scene's refresh and end, with the canvas asked to redraw; a nested command only ends.
    template <class Change>
    void runCommand(Change&& change, const std::function<void()>& afterChange = nullptr) {
        const auto revision = beginCommand();
        change();
        if (revision && afterChange) afterChange();
        endCommand(revision);
    }

private:
    void settle(std::optional<Frame> frame, bool confirms, const std::function<void()>& redraw);
    std::optional<std::uint64_t> displayedRevision() const;  // under the lock

    mutable std::mutex lock_;
    std::uint64_t nextRevision_ = 0;
    std::optional<std::uint64_t> pendingRevision_;
    std::optional<std::uint64_t> appliedRevision_;
    std::optional<Frame> frame_;
    std::optional<std::uint64_t> frameAppliedRevision_;
    std::uint64_t framePresentationRevision_ = 0;
    std::optional<Frame> renderedFrame_;
    bool frameConfirmsRenderedFrame_ = false;
    std::uint64_t presentationRevision_ = 0;
    Presentation presentation_;
    int commandDepth_ = 0;  // main thread only
};

}  // namespace pivora
