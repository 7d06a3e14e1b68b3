#include "model/materials/MaterialContentsEditors.h"

#include <QImage>

#include <gtest/gtest.h>

namespace pivora {
namespace {

// A library whose full-picture loads wait until the test finishes them.
class FakeLibrary : public DesktopImageSource {
public:
    LoadState state() const override { return state_; }
    const std::vector<Item>& items() const override { return items_; }
    std::string failureMessage() const override { return "failed"; }
    void loadIfNeeded() override {
        if (state_ == LoadState::loaded || state_ == LoadState::loading) return;
        ++loads;
        state_ = LoadState::loading;
    }
    void loadFullImage(const std::string&, std::function<void(ImageRef, const std::string&)> done) override {
        pending = std::move(done);
    }
    void finish(bool ok) {
        auto done = std::move(pending);
        pending = nullptr;
        QImage image(4, 4, QImage::Format_ARGB32);
        done(ok ? makeImageRef(image) : nullptr, ok ? "" : "The file is not a picture.");
    }

    LoadState state_ = LoadState::idle;
    std::vector<Item> items_{{"file:///a.heic", nullptr}, {"file:///b.heic", nullptr}};
    std::function<void(ImageRef, const std::string&)> pending;
    int loads = 0;
};

TEST(DesktopImageEditor, OnePictureLoadsAtATimeAndEachChoiceIsANewPicture) {
    MaterialContents contents;
    auto library = std::make_shared<FakeLibrary>();
    int beeps = 0;
    DesktopImageEditorModel editor({[&] { return contents.desktopSettings; },
                                    [&](const MaterialContents::DesktopImageSettings& s) { contents.desktopSettings = s; }},
                                   library, [&] { ++beeps; });
    editor.appear();
    editor.appear();
    EXPECT_EQ(library->loads, 1);

    editor.choose("file:///a.heic");
    EXPECT_FALSE(editor.cellsEnabled());
    EXPECT_TRUE(editor.isApplying("file:///a.heic"));
    editor.choose("file:///b.heic");  // ignored while the first loads
    library->finish(true);
    EXPECT_TRUE(editor.cellsEnabled());
    ASSERT_TRUE(contents.desktopSettings.image());
    const auto firstImage = contents.desktopSettings.image();
    const auto firstArchive = contents.desktopSettings.archive;
    EXPECT_FALSE(firstArchive->preserveHDR());

    editor.choose("file:///a.heic");
    library->finish(true);
    EXPECT_NE(contents.desktopSettings.image(), firstImage);
    EXPECT_NE(contents.desktopSettings.archive, firstArchive);

    const auto kept = contents.desktopSettings.image();
    editor.choose("file:///b.heic");
    library->finish(false);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(contents.desktopSettings.image(), kept);
    EXPECT_TRUE(editor.cellsEnabled());
}

TEST(GradientEditors, SwapToggleAndVideoChoice) {
    MaterialContents contents;
    Binding<MaterialContents::GradientSettings> gradient{
        [&] { return contents.gradientSettings; },
        [&](const MaterialContents::GradientSettings& s) { contents.gradientSettings = s; }};
    const Color start = contents.gradientSettings.start, end = contents.gradientSettings.end;
    swapGradientColors(gradient);
    EXPECT_EQ(contents.gradientSettings.start, end);
    swapGradientColors(gradient);
    EXPECT_EQ(contents.gradientSettings.start, start);
    EXPECT_EQ(contents.gradientSettings.end, end);

    const auto radial = contents.radialSettings;
    setGradientCubeMap(gradient, true);
    EXPECT_TRUE(contents.gradientSettings.isCubeMap);
    EXPECT_FALSE(contents.gradientSettings.noise);
    EXPECT_EQ(contents.gradientSettings.start, start);
    EXPECT_EQ(contents.radialSettings, radial);

    Binding<MaterialContents::VideoSettings> video{
        [&] { return contents.videoSettings; },
        [&](const MaterialContents::VideoSettings& s) { contents.videoSettings = s; }};
    chooseVideo(video, "file:///clip.mov");
    chooseVideo(video, std::nullopt);
    EXPECT_EQ(contents.videoSettings.url, "file:///clip.mov");
}

}  // namespace
}  // namespace pivora
