// The overlay media card over a document's overlays: sound edits with their undo steps, the count
// text for differing media, and replacing the media of every selected image item in one step.
#include "FormatSidebarFixture.h"

#include <QCheckBox>
#include <QImage>

#include "model/overlays/Text2DUnit.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/editors/DownsampledScreenImage.h"
#include "ui/editors/MediaCards.h"
#include "ui/editors/OverlayMediaSection.h"
#include "ui/editors/VideoAudioControls.h"
#include "ui/format/FormatSidebarController.h"

#include <QLabel>

namespace pivora::test {
namespace {

Text2DUnit videoOverlay(std::optional<OverlayVideoAudio> audio) {
    Text2DUnit unit;
    unit.contentKind = Text2DContentKind::image;
    unit.overlayVideo = EmbeddedOverlayVideo{};
    unit.overlayVideoAudio = audio;
    return unit;
}

class OverlayMediaSectionTest : public FormatSidebarTest {
protected:
    const Text2DUnit& item(const Uuid& id) {
        for (const auto& unit : state->values().text2DUnits)
            if (unit.id == id) return unit;
        throw std::runtime_error("no such overlay");
    }
};

TEST_F(OverlayMediaSectionTest, SoundEditsAreOneStepEachAndMuteKeepsEveryVolume) {
    Text2DUnit text;
    auto never = videoOverlay(std::nullopt);
    auto loud = videoOverlay(OverlayVideoAudio{false, 0.4f});
    auto odd = videoOverlay(OverlayVideoAudio{true, 1.7f});
    state->setText2DUnits({text, never, loud, odd});
    state->undoManager()->removeAllActions();

    OverlayMediaSection only(state, {never.id, text.id});
    EXPECT_EQ(only.selectedMediaOverlays().size(), 1u) << "the text item is ignored";
    EXPECT_TRUE(only.isMuted()) << "never changed: muted";
    EXPECT_DOUBLE_EQ(only.volumePercent(), 100);
    // Typing a volume unmutes, as one step.
    only.setVolumePercent(70);
    EXPECT_EQ(item(never.id).overlayVideoAudio, (OverlayVideoAudio{false, 0.7f}));
    EXPECT_EQ(undoName(), "Change Video Audio");

    OverlayMediaSection all(state, {never.id, loud.id, odd.id});
    EXPECT_FALSE(all.isMuted());
    EXPECT_EQ(all.card()->preview()->text(), "No media") << "differing media: no preview";
    const size_t before = undoCount();
    all.setMuted(true);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoName(), "Change Video Volume");
    EXPECT_EQ(item(loud.id).overlayVideoAudio, (OverlayVideoAudio{true, 0.4f}));
    EXPECT_EQ(item(odd.id).overlayVideoAudio, (OverlayVideoAudio{true, 1.0f})) << "stored out of range, kept clamped";
    undo();
    EXPECT_EQ(item(loud.id).overlayVideoAudio, (OverlayVideoAudio{false, 0.4f}));

    // A drag is one step when it ends; a drag back to its start is none.
    OverlayMediaSection one(state, {loud.id});
    const size_t beforeDrag = undoCount();
    one.beginVolumeGesture();
    one.setVolumePercent(55);
    one.setVolumePercent(70);
    one.endVolumeGesture();
    EXPECT_FLOAT_EQ(item(loud.id).overlayVideoAudio->volume, 0.7f);
    EXPECT_EQ(undoCount(), beforeDrag + 1);
    undo();
    EXPECT_FLOAT_EQ(item(loud.id).overlayVideoAudio->volume, 0.4f);
    one.beginVolumeGesture();
    one.setVolumePercent(60);
    one.setVolumePercent(40);
    one.endVolumeGesture();
    EXPECT_EQ(undoCount(), beforeDrag);
}

TEST_F(OverlayMediaSectionTest, ReplacingPutsOneImageOnEverySelectedItemInOneStep) {
    Text2DUnit first, second;
    first.contentKind = second.contentKind = Text2DContentKind::image;
    auto video = videoOverlay(OverlayVideoAudio{false, 1});
    state->setText2DUnits({first, second, video});
    state->undoManager()->removeAllActions();
    OverlayMediaSection section(state, {first.id, second.id, video.id});

    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QString file = home.filePath("logo.png");
    ASSERT_TRUE(picture.save(file));
    EXPECT_FALSE(section.replaceWithFiles({home.filePath("missing.png")}));
    ASSERT_TRUE(section.replaceWithFiles({file}));
    EXPECT_EQ(undoName(), "Replace Media Overlay");
    for (const auto& id : {first.id, second.id, video.id}) {
        EXPECT_EQ(item(id).imageName, std::optional<std::string>("logo.png"));
        EXPECT_EQ(item(id).imageWidth, std::optional<double>(30));
        EXPECT_FALSE(item(id).overlayVideo) << "a picture replaces the video";
    }
    EXPECT_FALSE(section.audioControls()->isVisibleTo(&section)) << "no video left: no sound controls";
    // They share one revision now, so the card previews the picture.
    section.refresh();
    EXPECT_TRUE(section.card()->imagePreview()->isVisibleTo(section.card()));
    undo();
    EXPECT_TRUE(item(video.id).overlayVideo);
    EXPECT_FALSE(item(first.id).imageData);
}

TEST_F(OverlayMediaSectionTest, TheSidebarShowsTheMediaCardOfTheSelectedMediaOverlays) {
    assemble("phone");
    Text2DUnit text, picture, other;
    picture.contentKind = other.contentKind = Text2DContentKind::image;
    state->setText2DUnits({text, picture, other});
    FormatSidebarView view(shared);

    // A text overlay alone has no media card.
    state->setSelectedText2DUnitIDs({text.id});
    runMainQueue();
    ASSERT_EQ(view.page(), FormatSidebarView::Page::animation);
    EXPECT_FALSE(view.pageWidget()->findChild<OverlayMediaSection*>());

    // With a media overlay the card edits the selected overlays, and follows another selection.
    state->setSelectedText2DUnitIDs({text.id, picture.id});
    runMainQueue();
    auto* section = view.pageWidget()->findChild<OverlayMediaSection*>();
    ASSERT_TRUE(section);
    ASSERT_EQ(section->selectedMediaOverlays().size(), 1u);
    EXPECT_EQ(section->selectedMediaOverlays().front().id, picture.id);
    state->setSelectedText2DUnitIDs({other.id});
    runMainQueue();
    section = view.pageWidget()->findChild<OverlayMediaSection*>();
    ASSERT_TRUE(section);
    ASSERT_EQ(section->selectedMediaOverlays().size(), 1u);
    EXPECT_EQ(section->selectedMediaOverlays().front().id, other.id);

    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString file = home.filePath("badge.png");
    ASSERT_TRUE(image.save(file));
    ASSERT_TRUE(section->replaceWithFiles({file}));
    EXPECT_EQ(item(other.id).imageName, std::optional<std::string>("badge.png"));
    EXPECT_FALSE(item(picture.id).imageName) << "only the selected overlay";
    EXPECT_EQ(undoName(), "Replace Media Overlay");
}

}  // namespace
}  // namespace pivora::test
