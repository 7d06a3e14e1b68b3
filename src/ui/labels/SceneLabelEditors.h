// The two editors of scene labels and the popover they open in.
//
// `SceneLabelEditorViewController` edits one label of one device: its text (saved on every change as
// one "Change Label" step), the "Simple" flat-rendering switch, the label's colour, a bigger/smaller
// font step and four nudge buttons that move the label in its container. `SceneLabelSettingsViewController`
// edits what all labels of the store share: font, font size, colour, orientation mode, levitation,
// and clearing all labels. Both change the store only through its operations, so every change but
// "Remove All" is undoable and the canvas lays it out at once. Each edit works on a copy of the
// stored label, so undoing it brings back the label as it was.
//
// `SceneLabelEditorPopoverSession` shows an editor in a small window beside a control. With the
// application-defined behaviour it closes on Escape, on a click anywhere outside it (the click is
// swallowed) and when the application goes inactive; with the semi-transient behaviour a click
// outside closes it and goes on to where it was aimed. The session owns the popover window; it tears
// down its event filter and observers once, when the popover closes. Main thread only.
#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace pivora {

class ColorWell;
class InspectorField;
class SceneLabel;
class SceneLabelStore;
class Shared;

class SceneLabelEditorViewController : public QWidget {
    Q_OBJECT
public:
    // The hub, the store and the position name are set by the presenter before the editor is shown.
    SceneLabelEditorViewController(std::weak_ptr<Shared> shared, std::shared_ptr<SceneLabelStore> store,
                                   std::string position, QWidget* parent = nullptr);
    ~SceneLabelEditorViewController() override;

    const std::string& position() const { return m_position; }
    const std::shared_ptr<SceneLabelStore>& store() const { return m_store; }
    QPlainTextEdit* textEditor() const { return m_textEditor; }
    QCheckBox* simpleCheckbox() const { return m_simpleCheckbox; }
    const std::vector<QToolButton*>& nudgeButtons() const { return m_nudgeButtons; }
    ColorWell* colorWell() const { return m_colorWell; }
    QPushButton* formatButton() const { return m_formatButton; }

    // Moves the label one step: tag 1 up, 2 down, 3 left, 4 right; Shift 3×, Alt 0.3×, both 0.9×.
    void nudge(int tag, Qt::KeyboardModifiers modifiers);
    static double nudgeStep(double storeScale, Qt::KeyboardModifiers modifiers);
    // Grows (+1) or shrinks (-1) the label's font by one step.
    void stepFontSize(int direction);
    // Loads the label's text into the editor and focuses it, as when the editor comes on screen.
    void reloadText();

    // Shows or hides the settings of all labels below the text ("Settings…").
    void toggleSettings();
    class SceneLabelSettingsViewController* settingsEditor() const { return m_settings; }

signals:
    void doneRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void textDidChange();
    void simpleToggled(bool on);
    std::weak_ptr<Shared> m_shared;
    std::shared_ptr<SceneLabelStore> m_store;
    std::string m_position;
    QPlainTextEdit* m_textEditor = nullptr;
    QCheckBox* m_simpleCheckbox = nullptr;
    QHBoxLayout* m_toolbarStack = nullptr;
    std::vector<QToolButton*> m_nudgeButtons;
    ColorWell* m_colorWell = nullptr;
    QPushButton* m_formatButton = nullptr;
    class SceneLabelSettingsViewController* m_settings = nullptr;
    bool m_loading = false;
};

class SceneLabelSettingsViewController : public QWidget {
    Q_OBJECT
public:
    static const std::vector<double>& allSizes();
    SceneLabelSettingsViewController(std::weak_ptr<Shared> shared, std::shared_ptr<SceneLabelStore> store,
                                     QWidget* parent = nullptr);

    QComboBox* fontPopup() const { return m_fontPopup; }
    InspectorField* fontSizeField() const { return m_fontSizeField; }
    InspectorField* levitationField() const { return m_levitationField; }
    ColorWell* textColorWell() const { return m_textColorWell; }
    QButtonGroup* angle() const { return m_angle; }
    QPushButton* removeAllButton() const { return m_removeAllButton; }

    void fontChanged(const std::string& name);
    void fontSizeAdjusted(double size);
    void textColorChanged(const struct Color& color);
    void levitationAdjusted(double levitation);
    void angleChanged(int mode);
    void resetAngles();
    void removeAllClicked();
    // Starts (again) listening for changes of the store, as when the editor comes on screen.
    void observeStore();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStoreValues();
    NotificationObserverBag m_observerBag;
    std::weak_ptr<Shared> m_shared;
    std::shared_ptr<SceneLabelStore> m_store;
    QComboBox* m_fontPopup = nullptr;
    InspectorField* m_fontSizeField = nullptr;
    InspectorField* m_levitationField = nullptr;
    ColorWell* m_textColorWell = nullptr;
    QButtonGroup* m_angle = nullptr;
    QPushButton* m_removeAllButton = nullptr;
};

class SceneLabelEditorPopoverSession : public QObject {
    Q_OBJECT
public:
    enum class Behavior { applicationDefined, semitransient };
    SceneLabelEditorPopoverSession(QWidget* content, std::function<void()> onClose,
                                   Behavior behavior = Behavior::applicationDefined);
    ~SceneLabelEditorPopoverSession() override;

    // Shows the popover beside the view, on its left when there is room.
    void show(QWidget* relativeTo);
    void performClose();
    bool isShown() const;
    QWidget* popover() const { return m_popover; }
    QWidget* content() const { return m_content; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tearDown();
    QPointer<QFrame> m_popover;
    QPointer<QWidget> m_content;
    std::function<void()> m_onClose;
    Behavior m_behavior;
    QMetaObject::Connection m_activeObserver;
    bool m_monitoring = false;
    bool m_closed = false;
};

}  // namespace pivora
