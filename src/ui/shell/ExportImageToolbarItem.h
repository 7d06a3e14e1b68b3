// The toolbar item of the still-image export: an "Image" button whose press asks the window for its
// still-image save panel. The item's enabled flag reaches the button through its availability.
#pragma once

#include <QWidgetAction>

#include "ui/shell/ToolbarItemAvailability.h"

class QToolButton;

namespace pivora {

class ExportImageToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    explicit ExportImageToolbarItem(QObject* parent = nullptr);
    ToolbarItemAvailability& availability() { return availability_; }
    void setItemEnabled(bool enabled);
    bool isItemEnabled() const { return availability_.isEnabled(); }

signals:
    void shutterPressed();

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    ToolbarItemAvailability availability_{true};
};

}  // namespace pivora
