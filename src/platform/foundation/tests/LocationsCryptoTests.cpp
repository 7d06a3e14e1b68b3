#include "platform/foundation/Crypto.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Locations.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>

using namespace pivora;
namespace fs = std::filesystem;

namespace {
// Sets an environment variable for the scope of one test.
struct EnvOverride {
    std::string name;
    std::optional<std::string> old;
    EnvOverride(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    ~EnvOverride() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
};
}  // namespace

TEST(Locations, XdgFoldersAreHonouredAndCreated) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    EnvOverride data("XDG_DATA_HOME", (root / "data").string());
    EnvOverride cache("XDG_CACHE_HOME", (root / "cache").string());
    EnvOverride config("XDG_CONFIG_HOME", (root / "config").string());
    EXPECT_EQ(Locations::applicationSupportDirectory(), root / "data" / "pivora");
    EXPECT_EQ(Locations::cachesDirectory(), root / "cache" / "pivora");
    EXPECT_EQ(Locations::userDefaultsFile("defaults"), root / "config" / "pivora" / "defaults.json");
    EXPECT_TRUE(fs::is_directory(root / "data" / "pivora"));
    EXPECT_TRUE(fs::is_directory(root / "cache" / "pivora"));

    EnvOverride relative("XDG_DATA_HOME", std::string("relative/path"));  // ignored, as XDG says
    EXPECT_EQ(Locations::applicationSupportDirectory().parent_path(), Locations::homeDirectory() / ".local/share");
}

TEST(Locations, UserFoldersFallBackToHome) {
    for (const fs::path& p : {Locations::downloadsDirectory(), Locations::moviesDirectory(),
                              Locations::picturesDirectory(), Locations::desktopDirectory()})
        EXPECT_TRUE(fs::is_directory(p)) << p;
}

TEST(Locations, CommandSocketFolder) {
    QTemporaryDir dir;
    {
        EnvOverride runtime("XDG_RUNTIME_DIR", dir.path().toStdString());
        EXPECT_EQ(Locations::commandSocketDirectory(), fs::path(dir.path().toStdString()));
    }
    EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
    EnvOverride tmp("TMPDIR", dir.path().toStdString());
    const fs::path socketDir = Locations::commandSocketDirectory();
    EXPECT_EQ(socketDir.parent_path(), fs::path(dir.path().toStdString()));
    struct stat info {};
    ASSERT_EQ(::stat(socketDir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link planted in its place is refused rather than followed.
    fs::remove(socketDir);
    fs::create_directory_symlink(dir.path().toStdString(), socketDir);
    EXPECT_THROW(Locations::commandSocketDirectory(), Error);
}

TEST(Crypto, Sha256KnownVectors) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(std::vector<uint8_t>{'a', 'b', 'c'}), sha256Hex("abc"));
    EXPECT_EQ(sha256("abc")[0], 0xba);
}
