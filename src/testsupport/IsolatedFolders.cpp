// Linked into every test executable: before anything runs, the process gets its own home and XDG
// folders under the temporary directory, removed again at exit. Tests run in parallel as separate
// processes; with one shared settings file, one test's stored choices (a dismissed panel, an
// expanded section) would reach another test half-way through. A test's own child process (marked
// by the variable below) keeps the folders its parent gave it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

class IsolatedFolders {
public:
    IsolatedFolders() {
        namespace fs = std::filesystem;
        if (std::getenv(kMarker)) return;
        ::setenv(kMarker, "1", 1);
        std::error_code error;
        root_ = fs::temp_directory_path(error) / ("pivora-tests-" + std::to_string(::getpid()));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            const fs::path folder = root_ / name;
            fs::create_directories(folder, error);
            fs::permissions(folder, fs::perms::owner_all, error);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    ~IsolatedFolders() {
        if (root_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    IsolatedFolders(const IsolatedFolders&) = delete;
    IsolatedFolders& operator=(const IsolatedFolders&) = delete;

private:
    static constexpr const char* kMarker = "PIVORA_TEST_FOLDERS";
    std::filesystem::path root_;
};

const IsolatedFolders folders;

}  // namespace
