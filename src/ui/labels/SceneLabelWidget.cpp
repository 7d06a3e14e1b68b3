#include "ui/labels/SceneLabelWidget.h"

#include <QEvent>
#include <QGridLayout>
#include <QTimer>
#include <QToolButton>

#include <sstream>

#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "scene/labels/SceneLabelStore.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/labels/LabelEditorControls.h"
#include "ui/labels/SceneLabelEditors.h"

namespace pivora {

SceneLabelWidgetViewController::SceneLabelWidgetViewController(QWidget* canvasView, std::weak_ptr<Shared> shared)
    : QWidget(canvasView), m_shared(std::move(shared)), m_canvasView(canvasView) {
    setObjectName("sceneLabelWidget");
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);
    // The positions around a device drawn in the middle cell.
    struct Slot {
        const char* position;
        int row, column;
    };
    const Slot places[] = {
        {"sceneLabelTop", 0, 1},         {"sceneLabelBottom", 4, 1},        {"sceneLabelLeftTop", 1, 0},
        {"sceneLabelLeftCenter", 2, 0},  {"sceneLabelLeftBottom", 3, 0},   {"sceneLabelRightTop", 1, 2},
        {"sceneLabelRightCenter", 2, 2}, {"sceneLabelRightBottom", 3, 2},
    };
    for (const auto& slot : places) {
        auto* button = new QToolButton(this);
        button->setObjectName(slot.position);
        button->setText("+");
        button->setAutoRaise(true);
        button->setFixedSize(20, 20);
        button->setToolTip(QString::fromStdString(labelPositionHelpText(slot.position)));
        connect(button, &QToolButton::clicked, this, [this, button] { addLabel(button); });
        grid->addWidget(button, slot.row, slot.column, Qt::AlignCenter);
    }
    auto* device = new QWidget(this);
    device->setFixedSize(22, 40);
    device->setStyleSheet("border: 2px solid palette(mid); border-radius: 5px;");
    grid->addWidget(device, 1, 1, 3, 1, Qt::AlignCenter);
    m_settings = new QToolButton(this);
    m_settings->setObjectName("labelSettings");
    m_settings->setText("Aa");
    m_settings->setToolTip("Label font, size, colour and orientation");
    m_settings->setAutoRaise(true);
    connect(m_settings, &QToolButton::clicked, this, [this] { presentSettings(); });
    grid->addWidget(m_settings, 4, 2, Qt::AlignCenter);

    if (canvasView) canvasView->installEventFilter(this);
    if (auto hub = m_shared.lock(); hub && hub->pivoraState()) {
        QPointer<SceneLabelWidgetViewController> self(this);
        // The state announces before it changes: look one turn later.
        m_stateObserver = hub->pivoraState()->objectWillChange.sink([self] {
            QTimer::singleShot(0, self, [self] {
                if (self) self->refresh();
            });
        });
    }
    place();
    refresh();
}

SceneLabelWidgetViewController::~SceneLabelWidgetViewController() {
    if (m_canvasView) m_canvasView->removeEventFilter(this);
}

std::shared_ptr<SceneLabelStore> SceneLabelWidgetViewController::selectedLabelStore() const {
    auto hub = m_shared.lock();
    if (!hub || !hub->pivoraState()) return nullptr;
    const auto& selected = hub->pivoraState()->values().selectedDevice;
    if (!selected) return nullptr;
    return std::dynamic_pointer_cast<SceneLabelStore>(hub->pivoraState()->labelStore(selected->id()));
}

QToolButton* SceneLabelWidgetViewController::positionButton(const std::string& position) const {
    return findChild<QToolButton*>(QString::fromStdString(position), Qt::FindDirectChildrenOnly);
}

void SceneLabelWidgetViewController::refresh() {
    const bool shown = selectedLabelStore() != nullptr;
    if (shown != isVisible()) setVisible(shown);
    if (!shown && m_session) m_session->performClose();
}

void SceneLabelWidgetViewController::addLabel(QWidget* sender) {
    if (!sender || sender->objectName().isEmpty()) return;
    presentLabelEditor(sender->objectName().toStdString(), sender);
}

void SceneLabelWidgetViewController::presentLabelEditor(const std::string& position, QWidget* sender) {
    auto hub = m_shared.lock();
    auto store = selectedLabelStore();
    if (!hub || !store || !sender) return;
    auto* editor = new SceneLabelEditorViewController(hub, store, position);
    const QRect frame = sender->geometry();
    std::ostringstream text;
    text << "sl: presenting at (" << frame.x() << ", " << frame.y() << ", " << frame.width() << ", " << frame.height()
         << ")";
    logDebug(text.str());
    present(editor, sender);
    auto* session = m_session.get();
    connect(editor, &SceneLabelEditorViewController::doneRequested, session, [session] { session->performClose(); });
}

void SceneLabelWidgetViewController::presentSettings() {
    auto store = selectedLabelStore();
    if (!store) return;
    present(new SceneLabelSettingsViewController(m_shared, store), m_settings);
}

void SceneLabelWidgetViewController::present(QWidget* content, QWidget* sender) {
    if (m_session) m_session->performClose();
    QPointer<SceneLabelWidgetViewController> self(this);
    m_session = std::make_unique<SceneLabelEditorPopoverSession>(
        content,
        [self] {
            // The session is still closing: let it go after this turn.
            QTimer::singleShot(0, self, [self] {
                if (self && self->m_session && !self->m_session->isShown()) self->m_session.reset();
            });
        },
        SceneLabelEditorPopoverSession::Behavior::semitransient);
    m_session->show(sender);
}

void SceneLabelWidgetViewController::place() {
    if (!m_canvasView) return;
    adjustSize();
    move(m_canvasView->width() - width() - 12, 12);
    raise();
}

bool SceneLabelWidgetViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_canvasView && event->type() == QEvent::Resize) place();
    return false;
}

}  // namespace pivora
