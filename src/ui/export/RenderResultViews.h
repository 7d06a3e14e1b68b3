// The views of an export's progress and result: the render modal (RenderUIView) with its progress
// pane (RenderingView), the preview pane with the statistics row, the rendered output (movie file,
// frame grid of an image sequence, Lottie file), the file action pane, and the pieces that hand a
// product to the user: dragging it out as a file, opening it with a double click, revealing its
// folder. The modal follows one RenderingModalModel; the other views are built from plain values.
#pragma once

#include "export/ExportFormats.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace pivora {

class RenderConfig;
class RenderingModalModel;

// Drag-out and double-click open of a file. Without a file the widget neither drags nor opens.
// The first drag sets the user default "onbhdov"; every drag tracks `trackingEvent`.
struct DragFileBehaviour {
    std::optional<std::filesystem::path> url;
    std::optional<std::string> onboardingKey = std::string("onbhdov");
    std::optional<std::string> trackingEvent;
    bool doubleClickOpens = true;
    // Called when a drag starts, before QDrag runs (tests replace the drag itself).
    static std::function<void(QWidget* source, const std::filesystem::path& file)>& performDrag();
    static std::function<void(const std::filesystem::path& file)>& openFile();
};
// Installs the behaviour on a widget (an event filter owned by the widget).
void installDragFile(QWidget* widget, DragFileBehaviour behaviour);

struct RenderUIActions {
    std::function<void()> dismiss;
    std::function<void()> reveal;
    std::function<void()> openFile;
    std::function<void()> cancel;
};

// A row showing a file's full path that reveals it in the file manager.
class FolderRevealView : public QWidget {
    Q_OBJECT
public:
    FolderRevealView(const std::filesystem::path& url, const std::optional<std::string>& heading, QWidget* parent = nullptr);
    QPushButton* pathButton() const { return button_; }

private:
    QPushButton* button_;
};

// One info cell: the caption (or "Drag now" while hovered with a file) above the value.
class VideoDataPoint : public QWidget {
    Q_OBJECT
public:
    VideoDataPoint(const std::string& text, const std::string& value, std::optional<std::filesystem::path> dragUrl,
                   QWidget* parent = nullptr);
    QLabel* captionLabel() const { return caption_; }
    QLabel* valueLabel() const { return value_; }
    void setHovering(bool hovering);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string text_;
    std::optional<std::filesystem::path> dragUrl_;
    QLabel* caption_;
    QLabel* value_;
};

struct VideoDataPointsValues {
    std::string name;
    std::optional<std::string> size;
    std::int64_t fps = 0;
    std::optional<double> realtimeSpeed;
    std::optional<double> totalPixels;
    std::string codec;
    std::optional<std::filesystem::path> url;
    RenderMode mode = RenderMode::mov;
    ImageSequenceFormat imageSequenceFormat = ImageSequenceFormat::png;
};
// The statistics row; `secondsSinceStart` drives the alternating speed/pixels cell.
QWidget* makeVideoDataPoints(const VideoDataPointsValues& values, double secondsSinceStart, QWidget* parent);

// The progress pane: Cancel, the percentage headline, the status line, the bar, the preview behind.
class RenderingView : public QWidget {
    Q_OBJECT
public:
    explicit RenderingView(QWidget* parent = nullptr);
    void update(int progressPct, double progress, const std::string& renderLabel, bool isCancelling,
                const std::optional<QImage>& previewImage, const std::optional<std::string>& statusText,
                bool isIndeterminate);
    std::function<void()> cancel;
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* headline() const { return headline_; }
    QLabel* statusLine() const { return status_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* preview() const { return preview_; }

private:
    QPushButton* cancel_;
    QLabel* headline_;
    QLabel* status_;
    QProgressBar* bar_;
    QLabel* preview_;
};

// The frames of an image sequence folder, as the file system lists them; pictures load off the main
// thread, each frame drags out as its file and opens on a double click.
class PNGModeView : public QWidget {
    Q_OBJECT
public:
    explicit PNGModeView(const std::filesystem::path& folder, QWidget* parent = nullptr);
    QListWidget* grid() const { return grid_; }

private:
    QListWidget* grid_;
};

// A written Lottie file, which has no preview: the file's icon with its name under it, centred,
// dragged out as the file (the first drag sets "onbhdov"; each is tracked as
// "render_ui_dragged_lottie").
class LottieModeView : public QWidget {
    Q_OBJECT
public:
    explicit LottieModeView(const std::filesystem::path& url, QWidget* parent = nullptr);
    // The desktop's icon for the file; the request is logged as "FILE:" and the file's URL.
    static QIcon fileIcon(const std::filesystem::path& url);
    QLabel* nameLabel() const { return name_; }

private:
    QLabel* name_;
};

// The finished product with its chips ("4K", "Transparency").
class RenderedOutputPaneView : public QWidget {
    Q_OBJECT
public:
    RenderedOutputPaneView(const std::filesystem::path& url, const std::shared_ptr<RenderConfig>& config,
                           bool transparentOutput, QWidget* parent = nullptr);
};

// "Your … has been saved", the drag hint (until the first drag-out), Reveal, Copy, Open File, Done.
class FileActionPaneView : public QWidget {
    Q_OBJECT
public:
    FileActionPaneView(const std::filesystem::path& url, RenderUIActions actions, const std::shared_ptr<RenderConfig>& config,
                       QWidget* parent = nullptr);
    int copyTriggerCount() const { return copyTriggerCount_; }
    void copy();
    QLabel* title() const { return title_; }
    QLabel* hint() const { return hint_; }

private:
    std::filesystem::path url_;
    int copyTriggerCount_ = 0;
    QLabel* title_;
    QLabel* hint_ = nullptr;
};

// The render modal: the preview pane (progress, then output, with statistics) beside the file
// actions; "Export failed" alert on a failure; closing it during a render cancels the render.
class RenderUIView : public QDialog {
    Q_OBJECT
public:
    RenderUIView(std::shared_ptr<RenderingModalModel> model, QWidget* parent = nullptr);
    ~RenderUIView() override;
    const std::shared_ptr<RenderingModalModel>& model() const { return model_; }
    RenderingView* renderingView() const { return renderingView_; }
    QWidget* fileActions() const { return fileActions_; }
    // Shows the failure alert now (it is also shown on the next turn after the model reports one).
    void showFailureIfAny();
    // The alert's runner; tests replace it (text → acknowledged).
    static std::function<void(QWidget*, const QString& title, const QString& text)>& alert();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();
    std::shared_ptr<RenderingModalModel> model_;
    double startTime_ = 0;
    QStackedWidget* left_ = nullptr;
    RenderingView* renderingView_ = nullptr;
    QWidget* output_ = nullptr;
    QWidget* statistics_ = nullptr;
    QWidget* fileActions_ = nullptr;
    QWidget* statisticsHolder_ = nullptr;
    bool showingAlert_ = false;
    struct Subscriptions;
    std::unique_ptr<Subscriptions> subscriptions_;
};

}  // namespace pivora
