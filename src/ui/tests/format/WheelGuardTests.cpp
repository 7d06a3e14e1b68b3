// The wheel over a sidebar control that was not clicked into scrolls the sidebar and leaves the
// control's value alone.
#include "ui/format/SidebarControls.h"
#include "ui/tests/TestApplication.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pivora {
namespace {

void turnWheel(QWidget* target) {
    const QPointF inside(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(inside, target->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

TEST(SidebarWheel, UnfocusedControlsScrollTheSidebarFocusedOnesTurn) {
    testing::ensureTestApplication();
    QScrollArea area;
    area.resize(300, 200);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* popup = new SidebarPopupButton;
    popup->setOptions({{"Colour", "color"}, {"Image", "image"}, {"Video", "video"}});
    popup->setCurrentValue("color");
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    layout->addWidget(popup);
    layout->addWidget(slider);
    layout->addSpacing(1200);
    area.setWidget(column);
    scrollOverUnfocusedControls(column);
    area.show();
    QApplication::processEvents();
    // Showing the window hands the focus to its first control; the user has clicked nothing yet.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    ASSERT_FALSE(popup->hasFocus());

    for (QWidget* control : {static_cast<QWidget*>(popup), static_cast<QWidget*>(slider)}) {
        const int scrolled = area.verticalScrollBar()->value();
        turnWheel(control);
        EXPECT_GT(area.verticalScrollBar()->value(), scrolled) << control->metaObject()->className();
    }
    EXPECT_EQ(popup->currentValue().toString(), "color");
    EXPECT_EQ(slider->value(), 0);

    popup->setFocus();
    ASSERT_TRUE(popup->hasFocus() || QApplication::focusWidget() == popup);
    turnWheel(popup);
    EXPECT_EQ(popup->currentValue().toString(), "image") << "a control clicked into turns";
}

}  // namespace
}  // namespace pivora
