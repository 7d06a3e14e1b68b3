#include "ui/export/MultiSettingsAccessory.h"

#include "ui/shell/ShellAnalytics.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QVBoxLayout>

namespace pivora {

MultiSettingsViewController::MultiSettingsViewController(QWidget* parent) : QWidget(parent) {
    setObjectName("multiSettings");
    auto* column = new QVBoxLayout(this);
    useFileNameAsLabel_ = new QCheckBox("Use file name as top label", this);
    saveAllAppStoreIphoneSizes_ = new QCheckBox("Save all App Store iPhone sizes", this);
    column->addWidget(useFileNameAsLabel_);
    column->addWidget(saveAllAppStoreIphoneSizes_);
}

void MultiSettingsViewController::recordConfirmed() const {
    ShellAnalytics::track("multi_snapshot_configured", {{"filename_as_top_label", useFileNameAsLabel_->isChecked()},
                                                        {"save_all_appstore_sizes", saveAllAppStoreIphoneSizes_->isChecked()}});
}

bool anyFilePanelOpen() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(window) && window->isVisible()) return true;
    return false;
}

}  // namespace pivora
