#include "ui/canvas/CanvasSizeControls.h"

#include "canvas/operations/CanvasSizeOperations.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "export/OutputRatioPresets.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/canvas/CinemaButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace pivora {

CanvasSizeControls::CanvasSizeControls(QWidget* parent) : QWidget(parent) {
    setObjectName("canvasSizeControls");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);
    layout->addStretch(1);
    cinema_ = new CinemaButton(this);
    layout->addWidget(cinema_);
    chooser_ = new QToolButton(this);
    chooser_->setObjectName("canvasSizeChooser");
    chooser_->setAccessibleName("Canvas size");
    chooser_->setToolTip("Choose canvas size");
    chooser_->setPopupMode(QToolButton::InstantPopup);
    chooser_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chooser_->setMenu(new QMenu(chooser_));
    layout->addWidget(chooser_);
    rebuildMenu();
    updateAspectChooserTitle();
}

CanvasSizeControls::~CanvasSizeControls() = default;

void CanvasSizeControls::setShared(const std::shared_ptr<Shared>& shared) {
    shared_ = shared;
    cinema_->setShared(shared);
    observers_.removeAll();
    if (shared && shared->notificationCenter()) {
        QPointer<CanvasSizeControls> self = this;
        auto refresh = [self](const Notification&) {
            // The notification may come from any thread; the controls change on the main queue.
            QTimer::singleShot(0, self, [self] {
                if (!self) return;
                self->updateAspectChooserTitle();
                self->cinema_->refresh();
            });
        };
        observers_.observe(shared->notificationCenter(), NotificationName::aspectRatioUpdated, refresh);
        observers_.observe(shared->notificationCenter(), "rs.documentWasChanged", refresh);
    }
    updateAspectChooserTitle();
}

void CanvasSizeControls::updateAspectChooserTitle() {
    auto shared = shared_.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    const auto& aspect = state ? state->values().aspectRatio : nullptr;
    chooser_->setText(aspect ? QString::fromStdString(aspectChooserTitle(*aspect)) : QString("Custom..."));
}

void CanvasSizeControls::rebuildMenu() {
    QMenu* menu = chooser_->menu();
    menu->clear();
    const auto& store = AspectRatioStore::shared();
    for (const auto category : aspectCategoriesInListingOrder()) {
        QMenu* section = nullptr;
        for (const auto& preset : store.presetsInCategories({category})) {
            if (!section) section = menu->addMenu(QString::fromStdString(displayName(category)));
            auto* action = section->addAction(QString::fromStdString(preset->displayName));
            connect(action, &QAction::triggered, this, [this, preset] {
                auto shared = shared_.lock();
                if (auto state = shared ? shared->pivoraState() : nullptr) selectAspectRatio(*state, preset);
                updateAspectChooserTitle();
            });
        }
    }
    menu->addSeparator();
    connect(menu->addAction("Custom Size..."), &QAction::triggered, this, [this] {
        CanvasCommands::chooseCustomSize(shared_.lock(), window());
        updateAspectChooserTitle();
    });
    connect(menu->addAction("Flip Canvas"), &QAction::triggered, this, [this] {
        CanvasCommands::flipAspect(shared_.lock());
        updateAspectChooserTitle();
    });
    menu->addSeparator();
    connect(menu->addAction("Save App Store Snapshot Set..."), &QAction::triggered, this, [this] {
        CanvasCommands::saveAspectSnapshotSet(shared_.lock(), window(), AspectCategory::appStoreIphone);
    });
}

}  // namespace pivora
