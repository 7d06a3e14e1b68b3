// The desktop-picture editor over a library of pictures in a folder the test fills: loading, the
// message when nothing is installed, choosing a picture (one load at a time, a new picture object
// each time) and a picture that cannot be read.
#include "ui/editors/DesktopImageEditor.h"
#include "ui/editors/DesktopImageLibrary.h"
#include "ui/tests/TestApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pivora {
namespace {

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Editor {
    explicit Editor(const QString& folder)
        : library(std::make_shared<DesktopImageLibrary>(QStringList{folder})),
          editor(std::make_unique<DesktopImageEditor>(
              Binding<MaterialContents::DesktopImageSettings>{[this] { return settings; },
                                                             [this](const MaterialContents::DesktopImageSettings& s) {
                                                                 settings = s;
                                                                 ++writes;
                                                             }},
              library)) {
        editor->resize(200, 300);
    }
    std::shared_ptr<DesktopImageLibrary> library;
    MaterialContents::DesktopImageSettings settings;
    int writes = 0;
    std::unique_ptr<DesktopImageEditor> editor;
};

TEST(DesktopImageEditor, NothingInstalledSaysSoAndAnUnreadableFolderIsTriedAgainOnTheNextShow) {
    testing::ensureTestApplication();
    QTemporaryDir empty;
    Editor e(empty.path());
    e.editor->show();
    EXPECT_EQ(e.editor->statusLabel()->text(), "Loading Desktop Images");
    ASSERT_TRUE(waitFor([&] { return e.library->state() == DesktopImageSource::LoadState::loaded; }));
    EXPECT_TRUE(e.library->items().empty()) << "an empty folder is an empty listing, not a failure";
    EXPECT_TRUE(e.editor->statusLabel()->isVisible());
    EXPECT_TRUE(e.editor->statusLabel()->text().contains("No desktop pictures"));
    EXPECT_TRUE(e.editor->cells().empty());

    Editor missing(empty.filePath("gone"));
    missing.editor->show();
    ASSERT_TRUE(waitFor([&] { return missing.library->state() == DesktopImageSource::LoadState::failed; }));
    EXPECT_EQ(missing.library->failureMessage(), "Desktop images could not be loaded.");
    EXPECT_EQ(missing.editor->statusLabel()->text(), "Desktop images could not be loaded.");
    missing.editor->hide();
    missing.editor->show();
    EXPECT_EQ(missing.library->state(), DesktopImageSource::LoadState::loading) << "a failed listing is tried again";
    ASSERT_TRUE(waitFor([&] { return missing.library->state() == DesktopImageSource::LoadState::failed; }));
}

TEST(DesktopImageLibrary, ListsPicturesInFileBrowserOrderLeavingOutHiddenAndOtherFiles) {
    testing::ensureTestApplication();
    QTemporaryDir folder;
    for (const char* name : {"B.heic", "a.JPG", "c.txt", ".hidden.png", "10.png", "9.png"})
        QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
    std::vector<QString> names;
    for (const auto& path : desktopPicturePaths({folder.path()})) names.push_back(QFileInfo(path).fileName());
    EXPECT_EQ(names, (std::vector<QString>{"9.png", "10.png", "a.JPG", "B.heic"}));

    // A damaged picture is listed without a thumbnail; a big one gets a thumbnail of 200 pixels.
    QImage big(800, 400, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(folder.filePath("9.png")));
    auto shared = std::make_shared<DesktopImageLibrary>(QStringList{folder.path()});
    auto& library = *shared;
    library.loadIfNeeded();
    ASSERT_TRUE(waitFor([&] { return library.state() == DesktopImageSource::LoadState::loaded; }));
    ASSERT_EQ(library.items().size(), 4u);
    ASSERT_TRUE(library.items()[0].thumbnail);
    EXPECT_EQ(library.items()[0].thumbnail->size(), QSize(200, 100));
    EXPECT_FALSE(library.items()[1].thumbnail) << "10.png holds no picture";
    std::string error;
    bool done = false;
    library.loadFullImage(library.items()[1].url, [&](ImageRef image, const std::string& message) {
        EXPECT_FALSE(image);
        error = message;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(error, "Could not decode desktop image at " + folder.filePath("10.png").toStdString());
}

TEST(DesktopImageEditor, ChoosingAPictureLoadsItOnceAtATimeAndAnUnreadableOneChangesNothing) {
    testing::ensureTestApplication();
    QTemporaryDir folder;
    for (const auto& [name, width] : {std::pair{"a.png", 64}, std::pair{"b.png", 32}}) {
        QImage picture(width, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(folder.filePath(name)));
    }
    QFile(folder.filePath("notes.txt")).open(QIODevice::WriteOnly);  // not a picture file: left out
    Editor e(folder.path());
    e.editor->show();
    ASSERT_TRUE(waitFor([&] { return e.editor->cells().size() == 2; }));
    EXPECT_FALSE(e.editor->statusLabel()->isVisible());

    e.editor->cells()[0]->click();
    EXPECT_TRUE(e.editor->model().isApplying(e.library->items()[0].url));
    EXPECT_FALSE(e.editor->cells()[1]->isEnabled()) << "every cell waits while one picture loads";
    e.editor->cells()[1]->click();  // ignored: disabled
    ASSERT_TRUE(waitFor([&] { return e.editor->cells()[1]->isEnabled(); }));
    EXPECT_EQ(e.writes, 1);
    ASSERT_TRUE(e.settings.image());
    EXPECT_EQ(e.settings.image()->width(), 64);
    const auto first = e.settings.image();

    // The same picture again is loaded anew: a new picture object.
    e.editor->cells()[0]->click();
    ASSERT_TRUE(waitFor([&] { return e.editor->model().cellsEnabled(); }));
    EXPECT_EQ(e.writes, 2);
    EXPECT_NE(e.settings.image(), first);

    // A picture removed since the listing leaves the settings as they were.
    ASSERT_TRUE(QFile::remove(folder.filePath("b.png")));
    const auto before = e.settings.image();
    e.editor->cells()[1]->click();
    ASSERT_TRUE(waitFor([&] { return e.editor->model().cellsEnabled(); }));
    EXPECT_EQ(e.writes, 2);
    EXPECT_EQ(e.settings.image(), before);
    EXPECT_TRUE(e.editor->cells()[0]->isEnabled());
}

}  // namespace
}  // namespace pivora
