#include "model/materials/MaterialContentsRenderer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace pivora {

void MaterialContentsRenderer::Task::cancel() {
    cancelled->store(true);
    if (item) item->cancel();
}

MaterialContentsRenderer::MaterialContentsRenderer() : state_(std::make_shared<State>()) {}

MaterialContentsRenderer::~MaterialContentsRenderer() {
    cancel();
    logDebug("mem: bgcr: matcon (can have multiple)");
}

std::int64_t MaterialContentsRenderer::renderGeneration() const { return state_->generation; }

void MaterialContentsRenderer::cancel() {
    state_->generation += 1;
    if (previewRender_) previewRender_->cancel();
    if (bigRender_) bigRender_->cancel();
    previewRender_.reset();
    bigRender_.reset();
}

void MaterialContentsRenderer::render(const MaterialContents& contents, bool preview, Completion completion,
                                      double width, double height) {
    const std::int64_t generation = ++state_->generation;
    if (previewRender_) previewRender_->cancel();
    if (bigRender_) bigRender_->cancel();

    std::shared_ptr<const MaterialContentsSettings> settings = contents.currentSettings();
    if (!settings) {
        previewRender_.reset();
        bigRender_.reset();
        if (generation == state_->generation) completion(std::nullopt);
        return;
    }
    const bool makesPreview = preview && settings->preferredPreviewSize() != MaterialContents::PreviewSize::none;
    const Size size{width, height};
    previewRender_ = makesPreview ? start(contents, settings, true, 0, size, generation, completion) : nullptr;
    bigRender_ = start(contents, settings, false, makesPreview ? kFullRenderDelay : 0, size, generation, completion);
}

std::shared_ptr<MaterialContentsRenderer::Task> MaterialContentsRenderer::start(
    const MaterialContents& contents, std::shared_ptr<const MaterialContentsSettings> settings, bool isPreview,
    double delay, Size size, std::int64_t generation, Completion completion) {
    auto task = std::make_shared<Task>();
    std::weak_ptr<State> weakState = state_;
    auto cancelled = task->cancelled;
    auto work = [contents, settings, isPreview, size, generation, completion, weakState, cancelled] {
        if (cancelled->load()) return;
        auto result = settings->makeRenderable(isPreview, contents, size);
        if (cancelled->load() || weakState.expired()) return;
        DispatchQueue::main().async([result = std::move(result), generation, completion, weakState] {
            auto state = weakState.lock();
            if (state && state->generation == generation) completion(result);
        });
    };
    if (delay > 0) {
        task->item = DispatchQueue::global().asyncAfter(delay, std::move(work));
    } else {
        task->item = std::make_shared<DispatchWorkItem>(std::move(work));
        DispatchQueue::global().async(task->item);
    }
    return task;
}

}  // namespace pivora
