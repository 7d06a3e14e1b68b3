// The environment editor: its button names the bound environment and shows its map; the store
// lists the built-in environments in order, rings the bound one, and a click on a loaded tile picks
// it while the store stays open. An id outside the catalogue shows an empty editor.
#include "../TestApplication.h"
#include "scene/lighting/SceneEnvironment.h"
#include "ui/lighting/EnvironmentPresetEditor.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pivora;

namespace {

template <class Condition>
bool waitFor(Condition done, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThreadPool::globalInstance()->waitForDone(5);
    }
    return done();
}

class EnvironmentEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        pivora::testing::ensureTestApplication();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
        qunsetenv("PIVORA_SCENE_HOST");
    }
    EnvironmentPresetEditor::Binding binding() {
        return {[this] { return settings; }, [this](const MaterialContents::EnvironmentPresetSettings& s) {
                    settings = s;
                    ++writes;
                }};
    }
    QTemporaryDir home;
    MaterialContents::EnvironmentPresetSettings settings;
    int writes = 0;
};

}  // namespace

TEST_F(EnvironmentEditorTest, ShowsTheBoundEnvironmentAndPicksFromTheStore) {
    EnvironmentPresetEditor editor(binding());
    editor.show();
    EXPECT_EQ(editor.button()->text(), "Simple Room");
    ASSERT_TRUE(waitFor([&] { return !editor.currentImage().isNull(); }));

    editor.button()->click();
    EXPECT_TRUE(editor.isShowingStore());
    const auto& tiles = editor.store()->tiles();
    ASSERT_EQ(tiles.size(), 12u);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i]->objectName().toStdString(), SceneEnvironment::builtInEnvironments()[i].id);
    EXPECT_EQ(editor.store()->selectedId(), "ref.hdr");
    ASSERT_TRUE(waitFor([&] { return tiles[7]->isEnabled(); }));

    tiles[7]->click();  // "Sunset"
    EXPECT_EQ(settings.environmentPresetId, "sunset_fairway_8k.jpg");
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(editor.isShowingStore());
    EXPECT_EQ(editor.button()->text(), "Sunset");
    EXPECT_EQ(editor.store()->selectedId(), "sunset_fairway_8k.jpg");
}

TEST_F(EnvironmentEditorTest, AnIdOutsideTheCatalogueShowsNothing) {
    settings.environmentPresetId = "studio.hdr";
    EnvironmentPresetEditor editor(binding());
    editor.show();
    EXPECT_FALSE(editor.button()->isVisible());
    EXPECT_EQ(editor.currentName(), std::nullopt);
    settings.environmentPresetId = "White.png";
    editor.loadCurrent();
    EXPECT_TRUE(editor.button()->isVisible());
    EXPECT_EQ(editor.button()->text(), "White");
}
