// The document window. Its own behaviour is the order in which key equivalents are served: the window
// controller's editing shortcuts first, then the menus, and last the space bar, which plays or stops the
// timeline. The controller answers through PivoraWindowKeyHandler; the content is the controller's.
#pragma once

#include <QMainWindow>

class QKeyEvent;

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
    PivoraWindowKeyHandler* keyHandler_ = nullptr;
    bool closingByController_ = false;

public:
    // Closes without asking the controller (the document is already closing).
    void closeFromController();
};

}  // namespace pivora
