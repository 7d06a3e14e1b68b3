// MaterialContentsRenderer turns material contents into something a scene can show, off the main
// thread, for one target (the canvas keeps one for the background and one for the environment).
// Each request supersedes the previous one: its tasks are cancelled and a generation counter makes
// sure that no stale result reaches the completion. A preview (when the kind has a preview size)
// renders at once and the full render half a second later, so quick edits show quickly.
//
// render and cancel are called on the main thread, and completions run there. Destroying the
// renderer cancels everything; tasks reach it only weakly.
#pragma once

#include "model/materials/MaterialContents.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pivora {

class DispatchWorkItem;

class MaterialContentsRenderer {
public:
    using Completion = std::function<void(std::optional<SceneRenderable>)>;

    // The head start of the preview over the full render.
    static constexpr double kFullRenderDelay = 0.5;

    MaterialContentsRenderer();
    ~MaterialContentsRenderer();
    MaterialContentsRenderer(const MaterialContentsRenderer&) = delete;
    MaterialContentsRenderer& operator=(const MaterialContentsRenderer&) = delete;

    // Starts a preview (when asked and the kind has a preview size) and a full render for an area
    // of width x height. Contents without settings for their kind complete at once with nothing.
    void render(const MaterialContents& contents, bool preview, Completion completion, double width, double height);
    // Drops every pending result.
    void cancel();

    std::int64_t renderGeneration() const;
    bool hasPreviewRender() const { return previewRender_ != nullptr; }
    bool hasBigRender() const { return bigRender_ != nullptr; }

private:
    struct Task {
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<DispatchWorkItem> item;
        void cancel();
    };
    struct State {
        std::int64_t generation = 0;  // main thread only
    };

    std::shared_ptr<Task> start(const MaterialContents& contents,
                                std::shared_ptr<const MaterialContentsSettings> settings, bool isPreview,
                                double delay, Size size, std::int64_t generation, Completion completion);

    std::shared_ptr<State> state_;
    std::shared_ptr<Task> previewRender_;
    std::shared_ptr<Task> bigRender_;
};

}  // namespace pivora
