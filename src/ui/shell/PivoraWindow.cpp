#include "ui/shell/PivoraWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace pivora {

namespace {
bool matches(const QAction* action, const QKeySequence& pressed) {
    for (const auto& shortcut : action->shortcuts()) {
        if (!shortcut.isEmpty() && shortcut.matches(pressed) == QKeySequence::ExactMatch) return true;
    }
    return false;
}

}  // namespace

bool PivoraWindow::triggerIn(const QList<QAction*>& actions, const QKeySequence& pressed) {
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu()) {
            if (triggerIn(menu->actions(), pressed)) return true;
            continue;
        }
        if (!matches(action, pressed)) continue;
        if (keyHandler_) keyHandler_->validateMenuAction(action);
        if (action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

PivoraWindow::PivoraWindow(QWidget* parent) : QMainWindow(parent) {}

bool PivoraWindow::triggerMenuShortcut(const QKeyEvent& event) {
    const QKeySequence pressed(event.keyCombination());
    if (menuBar() && triggerIn(menuBar()->actions(), pressed)) return true;
    return triggerIn(actions(), pressed);
}

bool PivoraWindow::performKeyEquivalent(const QKeyEvent& event) {
    if (keyHandler_ && keyHandler_->performEditingKeyEquivalent(event)) return true;
    if (triggerMenuShortcut(event)) return true;
    if (!keyHandler_) return false;
    const auto blocking = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.type() == QEvent::KeyPress && event.key() == Qt::Key_Space && !(event.modifiers() & blocking) &&
        keyHandler_->canHandleEditingShortcut()) {
        return keyHandler_->togglePlayback();
    }
    return false;
}

bool PivoraWindow::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Key equivalents are served here, in the window's own order, before Qt's shortcut map.
        auto* key = static_cast<QKeyEvent*>(event);
        if (performKeyEquivalent(*key)) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}

void PivoraWindow::closeEvent(QCloseEvent* event) {
    if (closingByController_) {
        event->accept();
        return;
    }
    // The document decides whether and how its window closes.
    event->ignore();
    emit closeRequested();
}

void PivoraWindow::closeFromController() {
    closingByController_ = true;
    close();
}

}  // namespace pivora
