// Document tests need the main queue (a Qt event loop) and must keep every file in temporary folders.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const auto root = std::filesystem::temp_directory_path() / ("pivora-document-tests-" + std::to_string(::getpid()));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const auto folder = root / name;
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
