// Toolbar popovers open whole on the screen, even from buttons at its right edge.
#include <QApplication>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/tests/WindowTestSupport.h"

namespace pivora {
namespace {

class ToolbarPopoverTest : public testing::AppWindowTest {};

QWidget* shownTopLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) return widget;
    return nullptr;
}

QString describe(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

TEST_F(ToolbarPopoverTest, ToolbarPopoversFromTheScreensRightEdgeOpenWhollyOnScreen) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    QWidget* window = testing::windowOf(document)->window();
    ASSERT_TRUE(window);
    window->show();
    testing::drainMainQueue();
    const QRect area = window->screen()->availableGeometry();
    const struct {
        const char* button;
        const char* popover;
    } cases[] = {{"renderMovieButton", "exportPopover"}, {"exportDropdown", "toolbarDropDown"}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.button);
        auto* button = window->findChild<QToolButton*>(item.button);
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        // The window moves so that the button's right edge meets the screen's.
        const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
        window->move(window->pos() + QPoint(area.right() + 1 - corner.x(), 0));
        testing::drainMainQueue();
        ASSERT_NEAR(button->mapToGlobal(QPoint(button->width(), 0)).x(), area.right() + 1, 4);  // less the window frame
        button->click();
        QWidget* popover = nullptr;
        ASSERT_TRUE(testing::runUntil([&] { return (popover = shownTopLevel(item.popover)) != nullptr; }));
        EXPECT_TRUE(area.contains(popover->frameGeometry()))
                << describe(popover->frameGeometry()).toStdString() << " on a screen of " << describe(area).toStdString();
        EXPECT_LE(popover->frameGeometry().right(), button->mapToGlobal(QPoint(button->width(), 0)).x())
                << "it still opens by its button";
        popover->close();
        testing::drainMainQueue();
    }
}

}  // namespace
}  // namespace pivora
