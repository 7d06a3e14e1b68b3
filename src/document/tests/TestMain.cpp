// Document tests need the main queue (a Qt event loop); every file stays in the process's own
// temporary folders (testsupport/IsolatedFolders.cpp).
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
