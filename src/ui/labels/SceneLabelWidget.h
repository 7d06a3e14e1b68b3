// The label widget over the canvas: a small panel, at the canvas's top right corner, through which
// the user edits the 3D labels of the selected device. It shows while the selected device has a label
// store; one button per label position (each named by its position) opens the label editor for that
// position in a semi-transient popover beside the button, and "Aa" opens the settings of all the
// device's labels. The widget keeps no state: each click reads the current selection. It holds the
// document's hub weakly. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/foundation/Published.h"

class QToolButton;

namespace pivora {

class SceneLabelEditorPopoverSession;
class SceneLabelStore;
class Shared;

class SceneLabelWidgetViewController : public QWidget {
    Q_OBJECT
public:
    // Placed over `canvasView`, which it follows as it resizes.
    SceneLabelWidgetViewController(QWidget* canvasView, std::weak_ptr<Shared> shared);
    ~SceneLabelWidgetViewController() override;

    // The selected device's store; none without hub, selection or store.
    std::shared_ptr<SceneLabelStore> selectedLabelStore() const;
    // The action of every position button: the sender's object name is the position.
    void addLabel(QWidget* sender);
    void presentLabelEditor(const std::string& position, QWidget* sender);
    // The settings of all labels of the selected device, beside the settings button.
    void presentSettings();

    QToolButton* positionButton(const std::string& position) const;
    QToolButton* settingsButton() const { return m_settings; }
    SceneLabelEditorPopoverSession* popoverSession() const { return m_session.get(); }
    // Shows the widget exactly while the selected device has labels to edit.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void present(QWidget* content, QWidget* sender);
    std::weak_ptr<Shared> m_shared;
    QPointer<QWidget> m_canvasView;
    QToolButton* m_settings = nullptr;
    std::unique_ptr<SceneLabelEditorPopoverSession> m_session;
    AnyCancellable m_stateObserver;
};

}  // namespace pivora
