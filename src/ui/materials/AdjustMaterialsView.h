// The "Display & Materials" page of the internal model editor, as a dialog: the controls of
// AdjustScreenViewModel. The page owns its model for as long as it lives.
#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QSlider;
class QLabel;
class QWidget;

namespace pivora {

class AdjustMaterialsHost;
class AdjustScreenViewModel;

class AdjustMaterialsView : public QDialog {
    Q_OBJECT
public:
    explicit AdjustMaterialsView(std::shared_ptr<AdjustMaterialsHost> host, QWidget* parent = nullptr);
    ~AdjustMaterialsView() override;

    AdjustScreenViewModel& viewModel() { return *viewModel_; }

private:
    void refresh();

    std::shared_ptr<AdjustScreenViewModel> viewModel_;
    QWidget* pickedSection_ = nullptr;
    QWidget* hintSection_ = nullptr;
    QLabel* nodeName_ = nullptr;
    QLineEdit* transparentField_ = nullptr;
    QSlider* transparentSlider_ = nullptr;
    QLineEdit* diffuseField_ = nullptr;
    QSlider* diffuseSlider_ = nullptr;
    QLineEdit* scaleXField_ = nullptr;
    QLineEdit* scaleYField_ = nullptr;
    QLineEdit* metalnessField_ = nullptr;
    QSlider* metalnessSlider_ = nullptr;
    QLineEdit* roughnessField_ = nullptr;
    QSlider* roughnessSlider_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace pivora
