#include "ui/export/RenderResultViews.h"

#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Published.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageIO.h"
#include "ui/export/ExportTexts.h"
#include "ui/export/RenderingModalModel.h"
#include "ui/shell/ShellAnalytics.h"
#include "util/TextFormatting.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

class DragFileFilter : public QObject {
public:
    DragFileFilter(QWidget* widget, DragFileBehaviour behaviour) : QObject(widget), behaviour_(std::move(behaviour)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!behaviour_.url) return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressPoint_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            pressed_ = true;
            return false;
        case QEvent::MouseButtonRelease: pressed_ = false; return false;
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!pressed_ || (move->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance())
                return false;
            pressed_ = false;
            if (behaviour_.onboardingKey) UserDefaults::standard().setBool(*behaviour_.onboardingKey, true);
            if (behaviour_.trackingEvent) ShellAnalytics::track(*behaviour_.trackingEvent);
            DragFileBehaviour::performDrag()(widget, *behaviour_.url);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (!behaviour_.doubleClickOpens) return false;
            DragFileBehaviour::openFile()(*behaviour_.url);
            return true;
        default: return false;
        }
    }

private:
    DragFileBehaviour behaviour_;
    QPoint pressPoint_;
    bool pressed_ = false;
};

QLabel* chip(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("QLabel { border: 1px solid rgba(255,255,255,0.4); border-radius: 9px; padding: 1px 8px; }");
    return label;
}

}  // namespace

std::function<void(QWidget*, const std::filesystem::path&)>& DragFileBehaviour::performDrag() {
    static std::function<void(QWidget*, const std::filesystem::path&)> drag = [](QWidget* source,
                                                                                  const std::filesystem::path& file) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(q(file.string()))});
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        drag->setPixmap(QFileIconProvider().icon(QFileInfo(q(file.string()))).pixmap(64, 64));
        drag->exec(Qt::CopyAction);
    };
    return drag;
}

std::function<void(const std::filesystem::path&)>& DragFileBehaviour::openFile() {
    static std::function<void(const std::filesystem::path&)> open = [](const std::filesystem::path& file) {
        RenderingModalModel::Workspace::shared().open(file);
    };
    return open;
}

void installDragFile(QWidget* widget, DragFileBehaviour behaviour) {
    if (!behaviour.url) return;
    widget->installEventFilter(new DragFileFilter(widget, std::move(behaviour)));
}

FolderRevealView::FolderRevealView(const std::filesystem::path& url, const std::optional<std::string>& heading, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (heading) {
        auto* title = new QLabel(q(*heading), this);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        column->addWidget(title);
    }
    button_ = new QPushButton(q(url.string()) + "  \U0001F50D", this);
    button_->setFlat(true);
    connect(button_, &QPushButton::clicked, this, [url] { RenderingModalModel::Workspace::shared().revealSelecting(url); });
    column->addWidget(button_);
}

VideoDataPoint::VideoDataPoint(const std::string& text, const std::string& value,
                               std::optional<std::filesystem::path> dragUrl, QWidget* parent)
    : QWidget(parent), text_(text), dragUrl_(std::move(dragUrl)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(q(text), this);
    caption_->setStyleSheet("color: rgba(255,255,255,0.35);");
    column->addWidget(caption_);
    auto* row = new QHBoxLayout;
    if (dragUrl_) {
        auto* icon = new QLabel(this);
        icon->setPixmap(QFileIconProvider().icon(QFileInfo(q(dragUrl_->string()))).pixmap(20, 20));
        row->addWidget(icon);
    }
    value_ = new QLabel(q(value), this);
    value_->setWordWrap(true);
    value_->setStyleSheet("color: rgba(255,255,255,0.6);");
    row->addWidget(value_, 1);
    column->addLayout(row);
    installDragFile(this, {dragUrl_, std::string("onbhdov"), std::string("renderui_dragged_namelabel")});
}

void VideoDataPoint::setHovering(bool hovering) { caption_->setText(hovering && dragUrl_ ? "Drag now" : q(text_)); }
void VideoDataPoint::enterEvent(QEnterEvent*) { setHovering(true); }
void VideoDataPoint::leaveEvent(QEvent*) { setHovering(false); }

QWidget* makeVideoDataPoints(const VideoDataPointsValues& v, double secondsSinceStart, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName("videoDataPoints");
    auto* layout = new QHBoxLayout(row);
    auto add = [&](const std::string& text, const std::string& value, std::optional<std::filesystem::path> url = std::nullopt,
                   const QString& tip = {}) {
        auto* cell = new VideoDataPoint(text, value, std::move(url), row);
        cell->setToolTip(tip);
        layout->addWidget(cell, 0, Qt::AlignTop);
    };
    const bool finished = v.url.has_value();
    const std::string size = v.size.value_or("Calculating");
    switch (v.mode) {
    case RenderMode::mov:
        add("Name", v.name, v.url);
        add("Size", size);
        add("FPS", std::to_string(v.fps));
        if (alternatingCellShown(finished, v.realtimeSpeed, v.totalPixels)) {
            if (alternatingCellShowsSpeed(secondsSinceStart, finished, v.realtimeSpeed, v.totalPixels))
                add("Speed", speedText(v.realtimeSpeed), std::nullopt, "Movie time rendered per second");
            else
                add("Pixels", pixelsText(v.totalPixels), std::nullopt, "Output width \u00D7 height \u00D7 frame count");
        }
        add("Codec", v.codec);
        break;
    case RenderMode::pngSequence:
        add("Folder", v.name, v.url);
        add(imageCountLabel(v.imageSequenceFormat), imageCountText(v.url));
        break;
    case RenderMode::lottieFile:
        add("Name", v.name, v.url);
        add("Size", size);
        add("FPS", std::to_string(v.fps));
        if (!finished || v.realtimeSpeed) add("Speed", speedText(v.realtimeSpeed));
        break;
    }
    layout->addStretch(1);
    return row;
}

RenderingView::RenderingView(QWidget* parent) : QWidget(parent) {
    setObjectName("renderingView");
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("cancelRenderButton");
    cancel_->setShortcut(Qt::Key_Escape);
    cancel_->setStyleSheet("QPushButton { border: 1px solid rgba(255,255,255,0.8); border-radius: 3px; padding: 5px 10px; color: white; background: transparent; }");
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancel) cancel();
    });
    top->addWidget(cancel_);
    column->addLayout(top);
    preview_ = new QLabel(this);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumHeight(120);
    column->addWidget(preview_, 1);
    headline_ = new QLabel(this);
    QFont big = headline_->font();
    big.setPointSize(26);
    big.setBold(true);
    headline_->setFont(big);
    headline_->setStyleSheet("color: white;");
    column->addWidget(headline_);
    status_ = new QLabel(this);
    status_->setStyleSheet("color: rgba(255,255,255,0.5);");
    column->addWidget(status_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(20);
    bar_->setStyleSheet("QProgressBar { background: rgba(208,172,242,0.25); border-radius: 10px; margin: 0 20px; }"
                        "QProgressBar::chunk { background: #D0ACF2; border-radius: 10px; }");
    column->addWidget(bar_);
}

void RenderingView::update(int progressPct, double progress, const std::string& renderLabel, bool isCancelling,
                           const std::optional<QImage>& previewImage, const std::optional<std::string>& statusText,
                           bool isIndeterminate) {
    cancel_->setText(isCancelling ? "Canceling\u2026" : "Cancel");
    cancel_->setEnabled(!isCancelling);
    headline_->setText(isIndeterminate ? "Rendering" : QString::number(progressPct) + "%");
    status_->setText(q(statusText.value_or("Rendering " + renderLabel)));
    if (isIndeterminate)
        bar_->setRange(0, 0);
    else {
        bar_->setRange(0, 1000);
        bar_->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
    }
    if (previewImage && !previewImage->isNull())
        preview_->setPixmap(QPixmap::fromImage(previewImage->scaled(360, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        preview_->clear();
}

PNGModeView::PNGModeView(const std::filesystem::path& folder, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    grid_ = new QListWidget(this);
    grid_->setObjectName("frameGrid");
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setIconSize(QSize(150, 100));
    grid_->setGridSize(QSize(170, 130));
    grid_->setUniformItemSizes(true);
    grid_->setDragEnabled(false);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(grid_);
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;  // an unlistable folder leaves the grid empty
    QPointer<QListWidget> grid(grid_);
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto path = it->path();
        auto* item = new QListWidgetItem(q(path.filename().string()), grid_);
        item->setData(Qt::UserRole, q(path.string()));
        // Each frame's picture is read off the main thread and handed back when ready.
        QThreadPool::globalInstance()->start([grid, item, path] {
            QImage image;
            try {
                image = readImageFile(path.string()).scaled(150, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception&) {
                return;  // not a picture: the cell shows only its name
            }
            QMetaObject::invokeMethod(qApp, [grid, item, image] {
                if (grid) item->setIcon(QIcon(QPixmap::fromImage(image)));
            });
        });
    }
    connect(grid_, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        DragFileBehaviour::openFile()(std::filesystem::path(item->data(Qt::UserRole).toString().toStdString()));
    });
    // Frames drag out as their files.
    class FrameDrag : public QObject {
    public:
        explicit FrameDrag(QListWidget* grid) : QObject(grid), grid_(grid) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) {
                press_ = static_cast<QMouseEvent*>(event)->position().toPoint();
                item_ = grid_->itemAt(press_);
            } else if (event->type() == QEvent::MouseMove && item_ &&
                       (static_cast<QMouseEvent*>(event)->position().toPoint() - press_).manhattanLength() >=
                           QApplication::startDragDistance()) {
                const std::filesystem::path file = item_->data(Qt::UserRole).toString().toStdString();
                item_ = nullptr;
                UserDefaults::standard().setBool("onbhdov", true);
                ShellAnalytics::track("renderui_dragged_png");
                DragFileBehaviour::performDrag()(grid_, file);
                return true;
            }
            return false;
        }

    private:
        QListWidget* grid_;
        QPoint press_;
        QListWidgetItem* item_ = nullptr;
    };
    grid_->viewport()->installEventFilter(new FrameDrag(grid_));
}

QIcon LottieModeView::fileIcon(const std::filesystem::path& url) {
    logDebug("FILE:", QUrl::fromLocalFile(q(url.string())).toString().toStdString());
    return QFileIconProvider().icon(QFileInfo(q(url.string())));
}

LottieModeView::LottieModeView(const std::filesystem::path& url, QWidget* parent) : QWidget(parent) {
    setObjectName("lottieModeView");
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* tile = new QWidget(this);
    tile->setObjectName("lottieTile");
    auto* stack = new QVBoxLayout(tile);
    auto* icon = new QLabel(tile);
    icon->setObjectName("lottieIcon");
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(fileIcon(url).pixmap(96, 96));
    name_ = new QLabel(q(url.filename().string()), tile);
    name_->setObjectName("lottieName");
    name_->setAlignment(Qt::AlignCenter);
    stack->addWidget(icon, 1);
    stack->addWidget(name_);
    installDragFile(tile, {url, std::string("onbhdov"), std::string("render_ui_dragged_lottie"), true});
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

RenderedOutputPaneView::RenderedOutputPaneView(const std::filesystem::path& url, const std::shared_ptr<RenderConfig>& config,
                                               bool transparentOutput, QWidget* parent)
    : QWidget(parent) {
    setObjectName("renderedOutputPane");
    auto* column = new QVBoxLayout(this);
    auto* chips = new QHBoxLayout;
    chips->addStretch(1);
    chips->addWidget(chip(q(rawValue(config->size.get())), this));
    if (transparentOutput) chips->addWidget(chip("Transparency", this));
    column->addLayout(chips);
    switch (config->mode.get()) {
    case RenderMode::pngSequence: column->addWidget(new PNGModeView(url, this), 1); break;
    case RenderMode::lottieFile: column->addWidget(new LottieModeView(url, this), 1); break;
    case RenderMode::mov: {
        auto* product = new QLabel(this);
        product->setObjectName("productView");
        product->setAlignment(Qt::AlignCenter);
        product->setPixmap(QFileIconProvider().icon(QFileInfo(q(url.string()))).pixmap(96, 96));
        product->setToolTip(q(url.filename().string()));
        if (transparentOutput)
            product->setStyleSheet("QLabel { background: qlineargradient(x1:0, y1:0, x2:0.05, y2:0.05, stop:0 #c7c7c7, "
                                   "stop:0.5 #c7c7c7, stop:0.51 #949494, stop:1 #949494); border-radius: 8px; }");
        installDragFile(product, {url, std::string("onbhdov"), std::string("renderui_dragged_video"), true});
        column->addWidget(product, 1);
        break;
    }
    }
}

FileActionPaneView::FileActionPaneView(const std::filesystem::path& url, RenderUIActions actions,
                                       const std::shared_ptr<RenderConfig>& config, QWidget* parent)
    : QWidget(parent), url_(url) {
    setObjectName("fileActionPane");
    setMaximumWidth(200);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 12, 12);
    title_ = new QLabel(q(savedTitle(config.get())), this);
    QFont font = title_->font();
    font.setPointSize(font.pointSize() + 4);
    font.setBold(true);
    title_->setFont(font);
    title_->setWordWrap(true);
    column->addWidget(title_);
    if (!UserDefaults::standard().boolForKey("onbhdov")) {
        hint_ = new QLabel(q("Use the buttons below. " + dragHintSentence(config.get())), this);
        hint_->setWordWrap(true);
        column->addWidget(hint_);
    }
    column->addStretch(1);
    auto button = [this](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setMinimumHeight(30);
        return b;
    };
    auto* row = new QHBoxLayout;
    auto* reveal = button("Reveal");
    auto* copyButton = button("Copy  Ctrl+C");
    copyButton->setShortcut(QKeySequence::Copy);
    row->addWidget(reveal);
    row->addWidget(copyButton);
    column->addLayout(row);
    auto* open = button("Open File");
    column->addWidget(open);
    auto* done = button("Done");
    done->setObjectName("doneButton");
    done->setDefault(true);
    done->setShortcut(Qt::Key_Escape);
    column->addWidget(done);
    connect(reveal, &QPushButton::clicked, this, [actions] {
        if (actions.reveal) actions.reveal();
        ShellAnalytics::track("renderui_reveal");
    });
    connect(copyButton, &QPushButton::clicked, this, [this] { copy(); });
    connect(open, &QPushButton::clicked, this, [actions] {
        if (actions.openFile) actions.openFile();
        ShellAnalytics::track("renderui_open_file");
    });
    connect(done, &QPushButton::clicked, this, [actions] {
        if (actions.dismiss) actions.dismiss();
        ShellAnalytics::track("renderui_done");
    });
}

void FileActionPaneView::copy() {
    ++copyTriggerCount_;
    std::error_code ec;
    if (std::filesystem::exists(url_, ec)) {
        const QUrl reference = QUrl::fromLocalFile(q(url_.string()));
        logDebug("renderui: copy " + reference.toString().toStdString());
        auto* data = new QMimeData;
        data->setUrls({reference});
        data->setText(reference.toString());
        QApplication::clipboard()->setMimeData(data);
    }
    ShellAnalytics::track("renderui_copy");
}

std::function<void(QWidget*, const QString&, const QString&)>& RenderUIView::alert() {
    static std::function<void(QWidget*, const QString&, const QString&)> show = [](QWidget* parent, const QString& title,
                                                                                   const QString& text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    };
    return show;
}

struct RenderUIView::Subscriptions {
    CancellableSet bin;
};

RenderUIView::RenderUIView(std::shared_ptr<RenderingModalModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), subscriptions_(std::make_unique<Subscriptions>()) {
    setObjectName("renderModal");
    setWindowTitle("Export");
    const QSize window = parent && parent->window() ? parent->window()->size() : QSize();
    if (window.isValid())
        resize(std::clamp(int(window.width() * 0.8), 650, 1200), std::clamp(int(window.height() * 0.8), 500, 800));
    else
        resize(700, 500);
    startTime_ = systemUptimeSeconds();
    auto* row = new QHBoxLayout(this);
    auto* pane = new QWidget(this);
    pane->setObjectName("previewPane");
    pane->setStyleSheet("#previewPane { background: black; border-radius: 8px; } #previewPane QLabel { color: white; }");
    auto* paneColumn = new QVBoxLayout(pane);
    left_ = new QStackedWidget(pane);
    renderingView_ = new RenderingView(left_);
    renderingView_->cancel = [weak = std::weak_ptr<RenderingModalModel>(model_)] {
        if (auto m = weak.lock()) m->cancel();
    };
    left_->addWidget(renderingView_);
    paneColumn->addWidget(left_, 1);
    statisticsHolder_ = new QWidget(pane);
    new QVBoxLayout(statisticsHolder_);
    statisticsHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    paneColumn->addWidget(statisticsHolder_);
    row->addWidget(pane, 1);
    QPointer<RenderUIView> self(this);
    auto schedule = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self) self->refresh();
        });
    };
    subscriptions_->bin.insert(model_->objectWillChange.sink(schedule));
    // The alternating statistics cell redraws every 3 seconds.
    auto* clock = new QTimer(this);
    clock->setInterval(3000);
    connect(clock, &QTimer::timeout, this, [this] { refresh(); });
    clock->start();
    refresh();
}

RenderUIView::~RenderUIView() = default;

void RenderUIView::refresh() {
    auto config = model_->renderConfig.lock();
    if (!config) return;
    const auto& url = model_->renderedProductUrl.get();
    const double progress = model_->progressFraction.get();
    renderingView_->update(int(progress * 100), progress, config->outputKindLabel(), model_->isCancelling.get(),
                           model_->framePreview.get(), model_->statusText.get(), false);
    if (url && !output_) {
        output_ = new RenderedOutputPaneView(*url, config, false, left_);
        left_->addWidget(output_);
        left_->setCurrentWidget(output_);
        RenderUIActions actions;
        std::weak_ptr<RenderingModalModel> weak = model_;
        actions.dismiss = [weak] {
            if (auto m = weak.lock(); m && m->dismiss) m->dismiss();
        };
        actions.reveal = [weak] {
            if (auto m = weak.lock()) m->reveal();
        };
        actions.openFile = [weak] {
            if (auto m = weak.lock()) m->openFile();
        };
        actions.cancel = [weak] {
            if (auto m = weak.lock()) m->cancel();
        };
        fileActions_ = new FileActionPaneView(*url, actions, config, this);
        layout()->addWidget(fileActions_);
    }
    VideoDataPointsValues values;
    values.name = destinationNameStem(config->destinationFileName());
    std::error_code ec;
    if (url && std::filesystem::is_regular_file(*url, ec)) {
        const auto bytes = std::filesystem::file_size(*url, ec);
        if (!ec) values.size = formatByteCount(double(bytes));
    }
    values.fps = std::isfinite(config->fps.get()) ? std::int64_t(config->fps.get()) : 0;
    values.realtimeSpeed = model_->realtimeSpeed.get();
    values.totalPixels = model_->totalOutputPixels();
    values.codec = codecLabel(config->codec.get());
    values.url = url;
    values.mode = config->mode.get();
    values.imageSequenceFormat = config->imageSequenceFormat.get();
    if (statistics_) {
        statisticsHolder_->layout()->removeWidget(statistics_);
        statistics_->deleteLater();
    }
    statistics_ = makeVideoDataPoints(values, systemUptimeSeconds() - startTime_, statisticsHolder_);
    statisticsHolder_->layout()->addWidget(statistics_);
    if (model_->exportError.get() && !showingAlert_) {
        QPointer<RenderUIView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->showFailureIfAny();
        });
    }
}

void RenderUIView::showFailureIfAny() {
    if (showingAlert_ || !model_->exportError.get()) return;
    showingAlert_ = true;
    const std::string text = model_->exportError.get()->empty() ? "The movie could not be written." : *model_->exportError.get();
    alert()(this, "Export failed", q(text));
    showingAlert_ = false;
    if (!model_->exportError.get()) return;
    model_->exportError = std::nullopt;
    if (model_->dismiss) model_->dismiss();
}

void RenderUIView::closeEvent(QCloseEvent* event) {
    // Closing the sheet during a render cancels the render; after the end it changes nothing.
    model_->cancel();
    QDialog::closeEvent(event);
}

void RenderUIView::reject() {
    model_->cancel();
    QDialog::reject();
}

}  // namespace pivora
