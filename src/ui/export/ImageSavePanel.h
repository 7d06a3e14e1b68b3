// The still image save panel: a file save dialog with the still settings under its name and folder
// fields (format and compression, size, renderer, quality). The model holds the settings the
// controls edit; every change reaches the panel at once and brings the file name's extension in step
// with the format. The caller reads the chosen file and settings when the dialog is accepted.
#pragma once

#include "export/SnapshotConfig.h"
#include "platform/foundation/Published.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>

#include <memory>
#include <optional>
#include <vector>

class QFileDialog;

namespace pivora {

class AspectRatio;
class ImageSavePanel;

class ImageSavePanelModel : public ObservableObject {
public:
    ImageSavePanelModel(SnapshotConfig config, std::shared_ptr<AspectRatio> aspect, bool blenderFound);
    std::shared_ptr<AspectRatio> aspect;
    const std::vector<StillRenderEngine> availableRenderers;
    Published<SnapshotConfig> snapshotConfig;
    ImageSavePanel* delegate = nullptr;
};

// The accessory: format (+ compression for JPEG, WebP, AVIF), size, renderer, Cinema checkbox and
// quality settings.
class SnapshotConfigPanelView : public QWidget {
    Q_OBJECT
public:
    SnapshotConfigPanelView(ImageSavePanelModel& model, bool renderedViewEnabled, bool requiresCinema, QWidget* parent = nullptr);
    void rebuild();

private:
    ImageSavePanelModel& model_;
    bool renderedViewEnabled_;
    bool requiresCinema_;
    QWidget* content_ = nullptr;
    AnyCancellable changes_;
};

class ImageSavePanel {
public:
    ImageSavePanel(SnapshotConfig config, std::shared_ptr<AspectRatio> aspect, bool requiresCinema, QWidget* parent);
    ~ImageSavePanel();
    QFileDialog* panel() const;
    ImageSavePanelModel& model() { return *model_; }
    SnapshotConfig snapshotConfig;
    // Puts the format's extension on the name in the panel.
    void updateNameExtension();
    void setNameFieldStringValue(const std::string& name);
    std::string nameFieldStringValue() const;

private:
    // The dialog may die first, with the window that parents it; the pointer then reads null.
    QPointer<QFileDialog> panel_;
    std::unique_ptr<ImageSavePanelModel> model_;
    AnyCancellable changes_;
};

}  // namespace pivora
