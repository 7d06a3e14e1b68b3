// The desktop-picture editor under the material contents' kind picker: "Loading Desktop Images"
// while the library lists the installed pictures, the library's message when there are none, else a
// grid of 50-point thumbnails. Choosing one loads the full picture and makes it the settings'
// picture; while it loads every cell is disabled and the chosen one shows a progress mark.
#pragma once

#include "model/materials/MaterialContentsEditors.h"

#include <QWidget>

class QGridLayout;
class QLabel;
class QToolButton;

namespace pivora {

class DesktopImageLibrary;

class DesktopImageEditor final : public QWidget {
public:
    DesktopImageEditor(Binding<MaterialContents::DesktopImageSettings> settings,
                       std::shared_ptr<DesktopImageLibrary> library, QWidget* parent = nullptr);
    ~DesktopImageEditor() override;

    const DesktopImageEditorModel& model() const { return model_; }
    // The grid's cells, in the library's order (none while loading or failed).
    const std::vector<QToolButton*>& cells() const { return cells_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeCells();

    std::shared_ptr<DesktopImageLibrary> library_;
    DesktopImageEditorModel model_;
    int observer_ = -1;
    QLabel* status_ = nullptr;
    QWidget* busy_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    std::vector<QToolButton*> cells_;
    std::vector<std::string> shownURLs_;
};

}  // namespace pivora
