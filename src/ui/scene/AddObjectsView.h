// The add-objects page of the scene editor: buttons that add auxiliary objects or import a model file
// into the front document's scene, a deselect button, and for the selected object its delete and
// clone buttons over its node editor; the document's floor and box props can be added from it too.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "ui/scene/AddObjectsModel.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pivora {

class EditObjectView;

class AddObjectsView : public QWidget {
public:
    explicit AddObjectsView(AddObjectsModel::CanvasSource canvas = AddObjectsModel::frontDocumentCanvas,
                            QWidget* parent = nullptr);
    ~AddObjectsView() override;

    AddObjectsModel& model() { return m_model; }
    EditObjectView* nodeEditor() const { return m_editor; }
    // The open panel of "Import"; returns the chosen file or an empty string when cancelled.
    std::function<std::string()> chooseImportFile;

private:
    void refresh();
    void run(const std::function<void()>& action);

    AddObjectsModel m_model;
    QWidget* m_selectionRow = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clone = nullptr;
    // The node editor of the selected object, under its buttons.
    EditObjectView* m_editor = nullptr;
};

}  // namespace pivora
