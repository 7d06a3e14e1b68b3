// The document window. Its own behaviour is the order in which key equivalents are served: the window
// controller's editing shortcuts first, then the menus, and last the space bar, which plays or stops the
// timeline. The controller answers through PivoraWindowKeyHandler; the content is the controller's.
#pragma once

#include <QMainWindow>

class QAction;
class QKeyEvent;
class QKeySequence;

namespace pivora {

class PivoraWindowKeyHandler {
public:
    virtual ~PivoraWindowKeyHandler() = default;
    // The controller's own editing shortcuts; true when it consumed the event.
    virtual bool performEditingKeyEquivalent(const QKeyEvent& event) = 0;
    // The document is not opening, the window is active with no sheet, and no text is being edited.
    virtual bool canHandleEditingShortcut() const = 0;
    // Plays or stops the timeline; false without a timeline.
    virtual bool togglePlayback() = 0;
    // Brings a menu item's enabled state up to date before a key equivalent may trigger it, since
    // items are otherwise only validated when their menu opens.
    virtual void validateMenuAction(QAction* action) { (void)action; }
};

class PivoraWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PivoraWindow(QWidget* parent = nullptr);

    void setKeyHandler(PivoraWindowKeyHandler* handler) { keyHandler_ = handler; }
    PivoraWindowKeyHandler* keyHandler() const { return keyHandler_; }
    // Serves one key equivalent in the window's order; true when something consumed it.
    bool performKeyEquivalent(const QKeyEvent& event);

signals:
    void closeRequested();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool triggerMenuShortcut(const QKeyEvent& event);
    bool triggerIn(const QList<QAction*>& actions, const QKeySequence& pressed);
    PivoraWindowKeyHandler* keyHandler_ = nullptr;
    bool closingByController_ = false;

public:
    // Closes without asking the controller (the document is already closing).
    void closeFromController();
};

}  // namespace pivora
