// Two small pieces the still exports share with neighbours: the accessory under the folder chooser of
// the multi-size snapshot export (file name as top label; all App Store iPhone sizes), which records
// "multi_snapshot_configured" once the user confirmed, and the check whether a file panel is open
// (keyboard shortcuts of the canvas hold back while one is).
#pragma once

#include <QWidget>

class QCheckBox;

namespace pivora {

class MultiSettingsViewController : public QWidget {
    Q_OBJECT
public:
    explicit MultiSettingsViewController(QWidget* parent = nullptr);
    QCheckBox* useFileNameAsLabel() const { return useFileNameAsLabel_; }
    QCheckBox* saveAllAppStoreIphoneSizes() const { return saveAllAppStoreIphoneSizes_; }
    // Tracks the confirmed choice with its two Boolean properties.
    void recordConfirmed() const;

private:
    QCheckBox* useFileNameAsLabel_;
    QCheckBox* saveAllAppStoreIphoneSizes_;
};

// True while a save or open panel of the application is shown.
bool anyFilePanelOpen();

}  // namespace pivora
