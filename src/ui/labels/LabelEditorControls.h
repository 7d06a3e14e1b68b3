// The controls of the 3D-label panel in the device sidebar.
//
// `LabelEditorWrapperView` owns one `SceneLabelSidebarModel` for a hub and a device and shows
// `LabelEditorView`: the position picker (`LabelPositionPicker`, a device square with one round
// button per label position), the "Label angle" segments, the Size and Levitation fields, the colour
// control (`CompactLabelColorPicker`) and the font control (`FontPickerButton`, a searchable list of
// the installed fonts, each drawn in its own face), and "Clear all". Everything but the picker is
// disabled while the device has no label store; the first click on a position makes it.
//
// A position button opens the label editor in a popover beside it, one main-queue turn after the
// click, and also answers the hub's `sceneLabelEditorRequest` for its device and position (the canvas
// asks for it when a label is clicked): it scrolls into view, clears the request and opens the editor.
// Main thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Published.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pivora {

class ColorWell;
class InspectorField;
class SceneLabelEditorPopoverSession;
class SceneLabelSidebarModel;
class SceneLabelStore;
class Shared;

enum class ArrowGlyph { up, down, left, right };

// A small square button showing an arrow.
class ArrowButton : public QToolButton {
    Q_OBJECT
public:
    ArrowButton(ArrowGlyph glyph, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArrowGlyph m_glyph;
};

struct LabelPositionInfo {
    const char* name;
    int offsetX, offsetY;  // from the centre of the device square; y grows downwards
    const char* helpText;
};
// The eight positions in drawing order; `labelPositionHelpText` gives "Edit label" for other names.
const std::vector<LabelPositionInfo>& labelPositionInfos();
std::string labelPositionHelpText(const std::string& position);

// The three orientation segments "Follow" (0), "Billboard" (1) and "Fixed" (2) in a row; the group's
// ids are the modes.
QWidget* makeLabelAngleSegments(QWidget* parent, QButtonGroup*& group);

// One round position button: a plus in a circle, filled in the accent colour when its label has text.
class SceneLabelPositionButton : public QToolButton {
    Q_OBJECT
public:
    SceneLabelPositionButton(std::weak_ptr<Shared> shared, std::string deviceID, std::string position,
                             std::function<std::shared_ptr<SceneLabelStore>()> storeProvider, QWidget* parent = nullptr);
    ~SceneLabelPositionButton() override;

    const std::string& position() const { return m_position; }
    bool hasText() const { return m_hasText; }
    void setHasText(bool hasText);
    // "plus.circle.fill" with text, "plus.circle" without.
    QString symbolName() const { return m_hasText ? "plus.circle.fill" : "plus.circle"; }
    // Opens the editor one turn later, when the device is still the selected one.
    void openEditor();
    SceneLabelEditorPopoverSession* editorPopoverSession() const { return m_session.get(); }
    void checkPendingEditorRequest();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::weak_ptr<Shared> m_shared;
    std::string m_deviceID;
    std::string m_position;
    std::function<std::shared_ptr<SceneLabelStore>()> m_storeProvider;
    bool m_hasText = false;
    std::unique_ptr<SceneLabelEditorPopoverSession> m_session;
    AnyCancellable m_requestSubscription;
};

class LabelPositionPicker : public QWidget {
    Q_OBJECT
public:
    explicit LabelPositionPicker(SceneLabelSidebarModel* model, QWidget* parent = nullptr);
    SceneLabelPositionButton* button(const std::string& position) const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();
    SceneLabelSidebarModel* m_model;
    std::vector<SceneLabelPositionButton*> m_buttons;
};

// A 40-point-wide control with its caption below.
class CompactLabelColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit CompactLabelColorPicker(SceneLabelSidebarModel* model, QWidget* parent = nullptr);
    ColorWell* well() const { return m_well; }
    void refresh();

private:
    SceneLabelSidebarModel* m_model;
    ColorWell* m_well = nullptr;
};

class FontPickerButton : public QWidget {
    Q_OBJECT
public:
    explicit FontPickerButton(SceneLabelSidebarModel* model, QWidget* parent = nullptr);
    QToolButton* button() const { return m_button; }
    bool isShowingFonts() const;
    void setShowingFonts(bool showing);
    QLineEdit* searchField() const { return m_search; }
    QListWidget* fontList() const { return m_list; }
    // Chooses the font as a click on its row would: sets it and closes the list.
    void chooseFont(const std::string& name);

private:
    void rebuildList();
    SceneLabelSidebarModel* m_model;
    QToolButton* m_button = nullptr;
    QFrame* m_popover = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
};

class LabelEditorView : public QWidget {
    Q_OBJECT
public:
    explicit LabelEditorView(SceneLabelSidebarModel* model, QWidget* parent = nullptr);
    void refresh();

    LabelPositionPicker* picker() const { return m_picker; }
    QButtonGroup* angleSegments() const { return m_angle; }
    InspectorField* sizeField() const { return m_size; }
    InspectorField* levitationField() const { return m_levitation; }
    CompactLabelColorPicker* colorPicker() const { return m_color; }
    FontPickerButton* fontPicker() const { return m_font; }
    QPushButton* clearAllButton() const { return m_clearAll; }
    // Rows 2 to 4: enabled only while the device has a label store.
    bool settingsEnabled() const;

private:
    SceneLabelSidebarModel* m_model;
    LabelPositionPicker* m_picker = nullptr;
    QWidget* m_settings = nullptr;
    QButtonGroup* m_angle = nullptr;
    InspectorField* m_size = nullptr;
    InspectorField* m_levitation = nullptr;
    CompactLabelColorPicker* m_color = nullptr;
    FontPickerButton* m_font = nullptr;
    QPushButton* m_clearAll = nullptr;
};

// Opens `section` whenever the hub asks for a label editor of the device, so that the position button
// that answers the request is on screen. The subscription lives with the section.
void openSectionOnLabelEditorRequest(QWidget* section, std::function<void()> open, const std::shared_ptr<Shared>& shared,
                                     const std::string& deviceID);

class LabelEditorWrapperView : public QWidget {
    Q_OBJECT
public:
    LabelEditorWrapperView(std::shared_ptr<Shared> shared, std::string deviceID, QWidget* parent = nullptr);
    SceneLabelSidebarModel* model() const { return m_model; }
    LabelEditorView* editor() const { return m_editor; }

private:
    SceneLabelSidebarModel* m_model = nullptr;
    LabelEditorView* m_editor = nullptr;
};

}  // namespace pivora
