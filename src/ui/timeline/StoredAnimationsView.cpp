#include "ui/timeline/StoredAnimationsView.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pivora {

namespace {

constexpr int defaultPadding = 16;

}  // namespace

std::function<std::filesystem::path()>& StoredAnimationsView::defaultResourceDirectoryProvider() {
    static std::function<std::filesystem::path()> provider;
    return provider;
}

std::filesystem::path StoredAnimationsView::defaultResourceDirectory() {
    if (const auto& provider = defaultResourceDirectoryProvider()) return provider();
    if (!QCoreApplication::instance()) return {};
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

StoredAnimationsView::StoredAnimationsView(StoredAnimationsModel::Callback callback,
                                           std::shared_ptr<AnimationPresetStore> store,
                                           std::filesystem::path resourceDirectory, QWidget* parent)
    : QScrollArea(parent), model_(std::move(resourceDirectory), std::move(callback), std::move(store)) {
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    hint_ = new QLabel(QCoreApplication::translate("StoredAnimationsView", StoredAnimationsModel::hintText()));
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setContentsMargins(defaultPadding, defaultPadding, defaultPadding, defaultPadding);
    auto* opacity = new QGraphicsOpacityEffect(hint_);
    opacity->setOpacity(0.5);
    hint_->setGraphicsEffect(opacity);
    stack->addWidget(hint_);

    gridHost_ = new QWidget;
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(StoredAnimationsModel::columnSpacing);
    grid_->setVerticalSpacing(StoredAnimationsModel::rowSpacing);
    grid_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(gridHost_, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    setWidget(content);

    subscription_ = model_.observeEntries([this](const auto& entries) { rebuild(entries); });
    rebuild(model_.entries());
}

StoredAnimationsView::~StoredAnimationsView() { subscription_.cancel(); }

void StoredAnimationsView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    model_.appear();
}

void StoredAnimationsView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void StoredAnimationsView::rebuild(const std::vector<StoredAnimationsModel::Entry>& entries) {
    for (auto* tile : tiles_) {
        grid_->removeWidget(tile);
        tile->deleteLater();
    }
    tiles_.clear();
    for (const auto& entry : entries) {
        const Uuid id = entry.preset.id;
        auto* tile = new StoredAnimationView(entry.movieFileURL, [this, id] { model_.click(id); }, gridHost_);
        tile->setObjectName(QString::fromStdString(entry.preset.baseName));
        tile->setText(QString::fromStdString(entry.preset.friendlyName));  // for accessibility; not drawn
        tiles_.push_back(tile);
    }
    columns_ = {};
    relayout();
}

void StoredAnimationsView::relayout() {
    const auto margins = widget()->layout()->contentsMargins();
    const int available = viewport()->width() - margins.left() - margins.right();
    const auto columns = StoredAnimationsModel::columnLayout(available);
    const bool sameShape = columns.count == columns_.count && columns.width == columns_.width;
    if (sameShape && grid_->count() == static_cast<int>(tiles_.size())) return;
    columns_ = columns;
    for (auto* tile : tiles_) grid_->removeWidget(tile);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        auto* tile = tiles_[i];
        tile->setFixedSize(columns.width, StoredAnimationView::previewHeight);
        grid_->addWidget(tile, static_cast<int>(i) / columns.count, static_cast<int>(i) % columns.count);
    }
}

StoredAnimationsHostingView::StoredAnimationsHostingView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rootView_ = new StoredAnimationsView();
    layout->addWidget(rootView_);
}

}  // namespace pivora
