#include "ui/editors/DesktopImageEditor.h"

#include "ui/editors/DesktopImageLibrary.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pivora {

namespace {

constexpr int kCell = 50;
constexpr int kSpacing = 8;

// The cell's picture: the thumbnail cropped to fill, rounded corners, and a progress mark while its
// full picture loads.
QIcon cellIcon(const ImageRef& thumbnail, bool applying, const QPalette& palette) {
    QPixmap pixmap(kCell * 2, kCell * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kCell, kCell), 8, 8);
    p.setClipPath(clip);
    QColor fill = palette.color(QPalette::Mid);
    fill.setAlphaF(0.25);
    p.fillRect(QRectF(0, 0, kCell, kCell), fill);
    if (thumbnail && !thumbnail->isNull()) {
        const QSizeF size = QSizeF(thumbnail->size()).scaled(kCell, kCell, Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((kCell - size.width()) / 2, (kCell - size.height()) / 2, size.width(), size.height()), *thumbnail);
    } else {
        p.setPen(palette.color(QPalette::PlaceholderText));
        p.drawText(QRectF(0, 0, kCell, kCell), Qt::AlignCenter, "photo");
    }
    if (applying) {
        p.fillRect(QRectF(0, 0, kCell, kCell), QColor(0, 0, 0, 90));
        p.setPen(QPen(Qt::white, 2));
        p.drawArc(QRectF(kCell / 2.0 - 7, kCell / 2.0 - 7, 14, 14), 90 * 16, -270 * 16);
    }
    return QIcon(pixmap);
}

}  // namespace

DesktopImageEditor::DesktopImageEditor(Binding<MaterialContents::DesktopImageSettings> settings,
                                       std::shared_ptr<DesktopImageLibrary> library, QWidget* parent)
    : QWidget(parent), library_(std::move(library)), model_(std::move(settings), library_, [] { QApplication::beep(); }) {
    setObjectName("desktopImageEditor");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    busy_ = new QProgressBar(this);
    static_cast<QProgressBar*>(busy_)->setRange(0, 0);
    busy_->setMaximumHeight(6);
    status_ = new QLabel(this);
    status_->setObjectName("desktopImageStatus");
    status_->setWordWrap(true);
    grid_ = new QWidget(this);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(kSpacing);
    layout->addWidget(status_);
    layout->addWidget(busy_);
    layout->addWidget(grid_, 0, Qt::AlignHCenter);
    observer_ = library_->addObserver([this] { refresh(); });
    refresh();
}

DesktopImageEditor::~DesktopImageEditor() { library_->removeObserver(observer_); }

void DesktopImageEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.appear();
    refresh();
}

void DesktopImageEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCells();
}

void DesktopImageEditor::refresh() {
    using State = DesktopImageSource::LoadState;
    const State state = model_.state();
    const bool loaded = state == State::loaded;
    busy_->setVisible(state == State::loading || state == State::idle);
    status_->setVisible(!loaded || model_.items().empty());
    if (loaded && model_.items().empty()) {
        status_->setText("No desktop pictures are installed on this system. Install a desktop background package, "
                         "or choose Image and pick a picture file.");
        status_->setStyleSheet("color: palette(mid);");
    } else if (state == State::failed) {
        status_->setText(QString::fromStdString(model_.failureMessage()));
        status_->setStyleSheet("color: palette(mid);");
    } else if (!loaded) {
        status_->setText("Loading Desktop Images");
        status_->setStyleSheet({});
    }
    grid_->setVisible(loaded);
    std::vector<std::string> urls;
    if (loaded)
        for (const auto& item : model_.items()) urls.push_back(item.url);
    if (urls != shownURLs_) {
        for (auto* cell : cells_) delete cell;
        cells_.clear();
        shownURLs_ = urls;
        for (const auto& item : model_.items()) {
            auto* cell = new QToolButton(grid_);
            cell->setAutoRaise(true);
            cell->setFixedSize(kCell, kCell);
            cell->setIconSize(QSize(kCell, kCell));
            cell->setToolTip(QUrl(QString::fromStdString(item.url)).fileName());
            const std::string url = item.url;
            connect(cell, &QToolButton::clicked, this, [this, url] {
                model_.choose(url);
                refresh();
            });
            cells_.push_back(cell);
        }
        placeCells();
    }
    // Only one picture loads at a time.
    const auto& items = model_.items();
    for (size_t i = 0; i < cells_.size() && i < items.size(); ++i) {
        cells_[i]->setEnabled(model_.cellsEnabled());
        cells_[i]->setIcon(cellIcon(items[i].thumbnail, model_.isApplying(items[i].url), palette()));
    }
}

void DesktopImageEditor::placeCells() {
    const int columns = std::max(1, (width() + kSpacing) / (kCell + kSpacing));
    for (auto* cell : cells_) gridLayout_->removeWidget(cell);
    for (size_t i = 0; i < cells_.size(); ++i) gridLayout_->addWidget(cells_[i], int(i) / columns, int(i) % columns);
}

}  // namespace pivora
