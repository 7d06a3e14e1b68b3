// Widget tests: a QApplication on the offscreen platform; every XDG folder is the process's own
// temporary one (testsupport/IsolatedFolders.cpp).
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
