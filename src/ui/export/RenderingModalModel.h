// RenderingModalModel: the model behind the render modal of one timeline export. It listens to the
// renderer notifications on the document's centre and turns them into a progress fraction, a
// real-time speed, a status line, throttled preview frames and, at the end, the product's path or an
// error text; it also carries out the modal's actions (cancel, reveal, open, dismiss).
//
// Made by whoever starts the render (with the settings, a dismiss closure and the document hub), held
// by the modal's view for as long as the modal is up. Settings and hub are held weakly. All fields
// change on the main thread; notifications posted from other threads hop to the main queue.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pivora {

class RenderConfig;
class Shared;

class RenderingModalModel : public ObservableObject, public std::enable_shared_from_this<RenderingModalModel> {
public:
    // Opens a file or folder with its default application, or shows it selected in the file manager;
    // tests replace them.
    struct Workspace {
        std::function<void(const std::filesystem::path&)> open;
        std::function<void(const std::filesystem::path&)> revealSelecting;
        static Workspace& shared();
    };

    static std::shared_ptr<RenderingModalModel> make(const std::shared_ptr<RenderConfig>& renderConfig,
                                                     std::function<void()> dismiss, const std::shared_ptr<Shared>& shared);
    ~RenderingModalModel();

    bool finishedRendering = false;
    Published<double> progressFraction{this, 0};
    Published<std::optional<double>> realtimeSpeed{this};
    Published<bool> isCancelling{this, false};
    Published<std::optional<std::string>> exportError{this};
    Published<std::optional<std::string>> statusText{this};
    // Width × height × frames of a movie; none for image sequences and Lottie files.
    const std::optional<double>& totalOutputPixels() const { return totalOutputPixels_; }
    Published<std::optional<std::filesystem::path>> renderedProductUrl{this};
    Published<std::optional<QImage>> framePreview{this};
    std::weak_ptr<RenderConfig> renderConfig;
    std::function<void()> dismiss;
    std::int64_t framesDone = 0;
    std::optional<std::int64_t> progressTotal;  // steps of the running render, once announced

    void tearDown();
    void updateRealtimeSpeed(double time);
    void startObserving();
    void finishRendering(const std::filesystem::path& url);
    void reveal();
    void openFile();
    void cancel();

    // How long preview frames are held back at most (0.1 s); tests shorten it.
    static double& previewThrottleSeconds();

private:
    RenderingModalModel() = default;
    void startProgress(std::int64_t total);
    void countStep(double time);
    void receivePreview(const QImage& image);
    void publishPendingPreview();
    void exportEnded(const struct TarnwickExportOutcome& outcome);
    void closeAfterCancel();

    std::weak_ptr<Shared> shared_;
    std::optional<double> totalOutputPixels_;
    NotificationObserverBag notificationObservers_;
    CancellableSet bin_;
    std::optional<std::pair<double, std::int64_t>> speedSampleStart_;
    std::optional<QImage> pendingPreview_;
    double lastPreviewTime_ = -1e9;
    bool previewScheduled_ = false;
};

// The monotonic clock the step time stamps use, in seconds.
double systemUptimeSeconds();

}  // namespace pivora
