#include "ui/shell/HoverCursor.h"
#include "ui/tests/TestApplication.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace pivora {
namespace {

void runMainQueue() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::optional<Qt::CursorShape> shown() {
    if (auto* cursor = QGuiApplication::overrideCursor()) return cursor->shape();
    return std::nullopt;
}

TEST(HoverCursor, PushesReplaceEachOtherAndOnePopRestoresTheArrow) {
    testing::ensureTestApplication();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    const QCursor resize(Qt::SizeVerCursor);

    pushHoverCursor(resize);
    EXPECT_FALSE(shown()) << "nothing changes before the main queue runs";
    runMainQueue();
    EXPECT_EQ(shown(), Qt::SizeVerCursor);

    pushHoverCursor(resize);
    popHoverCursor(resize);
    runMainQueue();
    EXPECT_FALSE(shown()) << "two pushes and one pop leave the plain arrow";

    pushHoverCursor(QCursor(Qt::OpenHandCursor));
    pushHoverCursor(resize);
    runMainQueue();
    EXPECT_EQ(shown(), Qt::SizeVerCursor) << "the later push wins, in call order";
    popHoverCursor(resize);
    runMainQueue();
    EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace pivora
