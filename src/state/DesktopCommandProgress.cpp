#include "state/DesktopCommandProgress.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"

namespace pivora {

std::optional<std::uint64_t> DesktopCommandProgress::beginCommand() {
    if (commandDepth_++ > 0) return std::nullopt;
    std::uint64_t revision = 0;
    {
        const std::lock_guard guard(lock_);
        revision = ++nextRevision_;
        pendingRevision_ = revision;
        renderedFrame_.reset();
    }
    if (!activity.value()) activity.send(true);
    return revision;
}

void DesktopCommandProgress::endCommand(std::optional<std::uint64_t> revision) {
    if (commandDepth_ <= 0) throw Error("A desktop command ended that had not begun.");
    --commandDepth_;
    if (!revision) return;
    const std::lock_guard guard(lock_);
    appliedRevision_ = revision;
}

void DesktopCommandProgress::cancel() {
    {
        const std::lock_guard guard(lock_);
        pendingRevision_.reset();
        frame_.reset();
        renderedFrame_.reset();
    }
    if (activity.value()) activity.send(false);
}

void DesktopCommandProgress::setPresentation(const Presentation& presentation) {
    const std::lock_guard guard(lock_);
    if (presentation == presentation_) return;
    presentation_ = presentation;
    ++presentationRevision_;
    renderedFrame_.reset();
}

std::optional<std::uint64_t> DesktopCommandProgress::displayedRevision() const {
    switch (presentation_.kind) {
    case Presentation::Kind::realtime: return appliedRevision_;
    case Presentation::Kind::traced: return presentation_.commandRevision;
    case Presentation::Kind::awaitingTracedImage: return std::nullopt;
    }
    return std::nullopt;
}

void DesktopCommandProgress::prepareFrame() {
    const std::lock_guard guard(lock_);
    frameAppliedRevision_ = appliedRevision_;
    framePresentationRevision_ = presentationRevision_;
    const auto displayed = displayedRevision();
    const bool qualifies = pendingRevision_ && appliedRevision_ == pendingRevision_ && displayed == pendingRevision_;
    if (qualifies) {
        frame_ = Frame{*pendingRevision_, presentationRevision_};
        frameConfirmsRenderedFrame_ = renderedFrame_ == frame_;
    } else {
        frame_.reset();
        frameConfirmsRenderedFrame_ = false;
    }
}

void DesktopCommandProgress::finishFrame(std::function<void()> redraw) {
    std::optional<Frame> frame;
    bool confirms = false;
    {
        const std::lock_guard guard(lock_);
        const bool stale = pendingRevision_ && (!frameAppliedRevision_ || frameAppliedRevision_ != pendingRevision_ ||
                                                framePresentationRevision_ != presentationRevision_);
        frame = frame_;
        confirms = frameConfirmsRenderedFrame_;
        frame_.reset();
        if (!frame) {
            if (!stale) return;
        } else if (pendingRevision_ == frame->command && appliedRevision_ == frame->command &&
                   frame->presentation == presentationRevision_) {
            renderedFrame_ = frame;
        }
    }
    std::weak_ptr<DesktopCommandProgress> weak = weak_from_this();
    DispatchQueue::main().async([weak, frame, confirms, redraw = std::move(redraw)] {
        if (auto self = weak.lock()) self->settle(frame, confirms, redraw);
    });
}

void DesktopCommandProgress::settle(std::optional<Frame> frame, bool confirms, const std::function<void()>& redraw) {
    bool finished = false, wantsRedraw = false;
    {
        const std::lock_guard guard(lock_);
        if (!pendingRevision_) return;
        if (frame && frame->command == *pendingRevision_ && appliedRevision_ == pendingRevision_ &&
            frame->presentation == presentationRevision_) {
            if (confirms) {
                pendingRevision_.reset();
                finished = true;
            } else {
                wantsRedraw = true;  // a second, confirming frame
            }
        } else if (appliedRevision_ == pendingRevision_) {
            wantsRedraw = true;  // applied but not yet presented
        }
    }
    if (finished && activity.value()) activity.send(false);
    if (wantsRedraw && redraw) redraw();
}

std::optional<std::uint64_t> DesktopCommandProgress::appliedRevision() const {
    const std::lock_guard guard(lock_);
    return appliedRevision_;
}

std::optional<std::uint64_t> DesktopCommandProgress::pendingRevision() const {
    const std::lock_guard guard(lock_);
    return pendingRevision_;
}

}  // namespace pivora
