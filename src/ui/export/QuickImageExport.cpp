#include "ui/export/QuickImageExport.h"

#include "document/Shared.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/SceneLightSource.h"
#include "state/StateValueTypes.h"
#include "ui/export/ExportTexts.h"
#include "ui/export/RenderResultViews.h"
#include "ui/export/RenderingModalModel.h"
#include "ui/export/StillExport.h"
#include "ui/shell/ShellAnalytics.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace pivora {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }

void trackUse(const std::string& location) {
    ShellAnalytics::track("Export", {{"location", location}, {"type", "image"}});
}
}  // namespace

DragoutImage::DragoutImage(const QImage& image, const std::filesystem::path& url, bool showsTransparencyCheckerboard,
                           QWidget* parent)
    : QLabel(parent), image_(image), url_(url), checkerboard_(showsTransparencyCheckerboard) {
    setObjectName("dragoutImage");
    setAlignment(Qt::AlignCenter);
    setMinimumSize(60, 60);
    log = [](const std::string& location) { trackUse(location); };
    redraw();
}

std::function<std::optional<std::filesystem::path>(QWidget*)>& DragoutImage::askForPNGFile() {
    static std::function<std::optional<std::filesystem::path>(QWidget*)> ask = [](QWidget* parent) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getSaveFileName(parent, "Save as...", {}, "PNG (*.png)", nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    return ask;
}

void DragoutImage::redraw() {
    const QSize area = size().isEmpty() ? QSize(200, 120) : size() - QSize(6, 6);
    const QImage scaled = image_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap canvas(scaled.size());
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    if (checkerboard_) {
        // 6-point squares of two greys behind a transparent still.
        for (int y = 0; y < canvas.height(); y += 6)
            for (int x = 0; x < canvas.width(); x += 6)
                painter.fillRect(x, y, 6, 6, ((x / 6 + y / 6) % 2) ? QColor::fromRgbF(0.58, 0.58, 0.58) : QColor::fromRgbF(0.78, 0.78, 0.78));
    }
    painter.drawImage(0, 0, scaled);
    painter.end();
    setPixmap(canvas);
}

void DragoutImage::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    redraw();
}

void DragoutImage::mousePressEvent(QMouseEvent* event) {
    press_ = event->position().toPoint();
    QLabel::mousePressEvent(event);
}

void DragoutImage::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - press_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragging_ = true;
    if (log) log("dragout.drag");
    DragFileBehaviour::performDrag()(this, url_);
    dragging_ = false;
}

void DragoutImage::mouseDoubleClickEvent(QMouseEvent*) { doubleClickOpen(); }

void DragoutImage::doubleClickOpen() {
    DragFileBehaviour::openFile()(url_);
    if (log) log("dragout.doubleClick.openInFinder");
}

void DragoutImage::openInFinder() {
    DragFileBehaviour::openFile()(url_);
    if (log) log("dragout.context.openInFinder");
}

void DragoutImage::saveAs() {
    const auto file = askForPNGFile()(this);
    if (!file) return;
    if (!writePNGData(image_, file->string())) logDebug("dragout: could not write " + file->string());
    if (log) log("dragout.context.saveAs");
}

void DragoutImage::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("Drag this image to any app")->setEnabled(false);
    menu.addSeparator();
    menu.addAction("Open in Finder", this, [this] { openInFinder(); });
    menu.addAction("Save as...", this, [this] { saveAs(); });
    menu.exec(event->globalPos());
}

std::filesystem::path renderSnapshot(const std::shared_ptr<Shared>& shared) {
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state) throw Error("no cvc");
    SnapshotConfig config = state->values().snapshotConfig.value_or(SnapshotConfig::loadFromDefaults());
    if (state->values().lightSource == SceneLightSource::screens) config.renderer = StillRenderEngine::pathtracing;
    if (!state->values().renderedViewEnabled) config.renderer = StillRenderEngine::realtime;
    const auto file = Locations::temporaryDirectory() / quickExportFileName();
    return exportStill(shared, file, config);
}

std::function<void(QWidget*, const std::string&)>& DragoutExportView::presentError() {
    static std::function<void(QWidget*, const std::string&)> present = [](QWidget* parent, const std::string& text) {
        QMessageBox::warning(parent, "Couldn\u2019t render image", q(text));
    };
    return present;
}

DragoutExportView::DragoutExportView(std::shared_ptr<Shared> shared, QWidget* parent) : QWidget(parent), shared_(shared) {
    setObjectName("dragoutExportView");
    auto* column = new QVBoxLayout(this);
    button_ = new QPushButton("Render image", this);
    column->addWidget(button_);
    well_ = new QWidget(this);
    well_->setFixedHeight(120);
    well_->setObjectName("dragoutWell");
    well_->setStyleSheet("#dragoutWell { background: rgba(128,128,128,0.1); border-radius: 16px; }");
    auto* wellLayout = new QVBoxLayout(well_);
    hint_ = new QLabel("Draggable image will appear here.", well_);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setMaximumWidth(120);
    hint_->setEnabled(false);
    progress_ = new QLabel("Rendering image\u2026", well_);
    progress_->setAlignment(Qt::AlignCenter);
    wellLayout->addWidget(hint_, 0, Qt::AlignCenter);
    wellLayout->addWidget(progress_, 0, Qt::AlignCenter);
    column->addWidget(well_);
    connect(button_, &QPushButton::clicked, this, [this] { renderPressed(); });
    refresh();
}

void DragoutExportView::refresh() {
    auto shared = shared_.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    const auto& snapshot = state ? state->values().lastSnapshot : std::optional<RenderedImage>();
    button_->setEnabled(!rendering_);
    progress_->setVisible(rendering_);
    hint_->setVisible(!rendering_ && !snapshot);
    if (picture_) {
        picture_->deleteLater();
        picture_ = nullptr;
    }
    if (snapshot && !rendering_) {
        picture_ = new DragoutImage(snapshot->image ? *snapshot->image : QImage(), snapshot->url, snapshot->hasTransparency, well_);
        well_->layout()->addWidget(picture_);
    }
}

void DragoutExportView::renderPressed() {
    if (rendering_) return;
    rendering_ = true;
    auto shared = shared_.lock();
    if (auto state = shared ? shared->pivoraState() : nullptr) state->mutableValues().lastSnapshot.reset();
    refresh();
    ShellAnalytics::track("clicked_render_in_dragout");
    try {
        renderSnapshot(shared);
    } catch (const Error& error) {
        presentError()(this, error.message());
    }
    rendering_ = false;
    refresh();
}

CreateHeroImageView::Service& CreateHeroImageView::Service::shared() {
    static Service service;
    return service;
}

CreateHeroImageView::CreateHeroImageView(QWidget* parent) : QWidget(parent) {
    setObjectName("createHeroImageView");
    auto& service = Service::shared();
    const auto name = service.deviceName ? service.deviceName() : std::nullopt;
    destination = heroImageDestination(Locations::homeDirectory(), name);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel("Create hero image", this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    column->addWidget(new QLabel("Uses the current view to create a square hero image. Upload it to Sanity after creating.", this));
    auto* button = new QPushButton("Create and deploy hero image", this);
    connect(button, &QPushButton::clicked, this, [this] { create(); });
    column->addWidget(button);
    messageLabel_ = new QLabel(this);
    column->addWidget(messageLabel_);
    show();
}

void CreateHeroImageView::show() {
    messageLabel_->setText(q(message));
    if (reveal_) reveal_->deleteLater();
    reveal_ = new FolderRevealView(destination, std::nullopt, this);
    layout()->addWidget(reveal_);
}

void CreateHeroImageView::create() {
    auto& service = Service::shared();
    try {
        if (!service.deviceName || !service.createHeroImage || !service.deviceName())
            throw Error("There is no open document. Open the document of the device first.");
        destination = service.createHeroImage();
        message = "Created hero image.";
    } catch (const Error& error) {
        message = error.message();
        QApplication::beep();
    }
    show();
}

}  // namespace pivora
