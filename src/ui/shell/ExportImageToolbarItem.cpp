#include "ui/shell/ExportImageToolbarItem.h"

#include <QIcon>
#include <QToolButton>

namespace pivora {

ExportImageToolbarItem::ExportImageToolbarItem(QObject* parent) : QWidgetAction(parent) {
    setText("Image");
    setObjectName("exportImage");
}

void ExportImageToolbarItem::setItemEnabled(bool enabled) {
    setEnabled(enabled);
    availability_.setEnabled(isEnabled());
}

QWidget* ExportImageToolbarItem::createWidget(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText("Image");
    button->setObjectName("exportImageButton");
    button->setIcon(QIcon::fromTheme("camera-photo"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setContentsMargins(4, 0, 4, 0);
    button->setEnabled(availability_.isEnabled());
    connect(&availability_, &ToolbarItemAvailability::enabledChanged, button, &QWidget::setEnabled);
    connect(button, &QToolButton::clicked, this, &ExportImageToolbarItem::shutterPressed);
    return button;
}

}  // namespace pivora
