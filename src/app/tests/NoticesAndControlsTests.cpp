// Local notices, the screen-light lookup, multi-snapshot runs, the camera control buttons and the
// pasteboard test.
#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "document/Shared.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "ui/shell/CameraControlButton.h"
#include "ui/shell/LocalNotices.h"
#include "ui/shell/ShellAnalytics.h"

namespace pivora {
namespace {

TEST(LocalNotices, PostOnlyWithPermissionAndLogWhenTheDesktopRefuses) {
    std::vector<LocalNotice> delivered;
    auto saved = LocalNoticeCenter::deliver();
    LocalNoticeCenter::deliver() = [&](const LocalNotice& notice) { delivered.push_back(notice); };
    EXPECT_FALSE(postLocalNotice(false, "Rendered to clipboard", "You can now paste your mockup in any app."));
    EXPECT_TRUE(delivered.empty());
    auto first = postLocalNotice(true, "Rendered to clipboard", "You can now paste your mockup in any app.");
    auto second = postLocalNotice(true, "Timeline Clipboard", "Nothing to paste.");
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].title, "Rendered to clipboard");
    EXPECT_EQ(delivered[0].body, "You can now paste your mockup in any app.");
    EXPECT_TRUE(delivered[0].defaultSound);
    EXPECT_EQ(delivered[0].identifier.size(), 36u);
    EXPECT_NE(first->identifier, second->identifier);

    std::vector<std::string> lines;
    ConsoleLogger::setMinimumLevel(LogLevel::debug);
    auto previous = ConsoleLogger::setSink([&](const LogRecord& record) { lines.push_back(record.message); });
    LocalNoticeCenter::deliver() = [](const LocalNotice&) { throw Error("Notifications are not available on this desktop."); };
    EXPECT_NO_THROW(postLocalNotice(true, "T", "B"));
    ConsoleLogger::setSink(previous);
    ConsoleLogger::setMinimumLevel(LogLevel::info);
    LocalNoticeCenter::deliver() = saved;
    bool logged = false;
    for (const auto& line : lines) logged |= line.rfind("Error scheduling notification: Notifications are not available", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST(ScreenLight, PrefersTheUnderscoredNameAtAnyDepth) {
    auto root = Node::make("device");
    auto body = Node::make("body");
    auto plain = Node::make("ScreenLight");
    auto underscored = Node::make("Screen_Light");
    root->addChildNode(plain);
    root->addChildNode(body);
    body->addChildNode(underscored);
    EXPECT_EQ(screenLightNode(*root), underscored);
    body->removeFromParentNode();
    EXPECT_EQ(screenLightNode(*root), plain);
    plain->removeFromParentNode();
    EXPECT_EQ(screenLightNode(*root), nullptr);
}

struct RecordingRun : MultiSnapshotRun {
    void start() override { ++starts; }
    int starts = 0;
};

TEST(MultiSnapshot, StartsOneRunPerDropAndTracksTheFileCount) {
    std::vector<nlohmann::json> tracked;
    ShellAnalytics::sink() = [&](const std::string& event, const nlohmann::json& properties) {
        if (event == "multi_snapshot_started") tracked.push_back(properties);
    };
    MultiSnapshot::makeRun() = nullptr;
    EXPECT_THROW(MultiSnapshot::start({"/a.png"}, {}, {}), Error);
    MultiSnapshot::makeRun() = [](const std::vector<std::string>&) { return std::make_shared<RecordingRun>(); };
    auto hub = Shared::make();
    auto run = MultiSnapshot::start({"/a.png", "/b.png", "/c.png"}, hub, {});
    auto second = MultiSnapshot::start({"/d.png"}, hub, {});
    EXPECT_NE(run, second);
    EXPECT_EQ(static_cast<RecordingRun&>(*run).starts, 1);
    EXPECT_EQ(run->files.size(), 3u);
    EXPECT_EQ(run->shared.lock(), hub);
    EXPECT_EQ(tracked, (std::vector<nlohmann::json>{{{"file_count", 3}}, {{"file_count", 1}}}));
    MultiSnapshot::makeRun() = nullptr;
    ShellAnalytics::sink() = nullptr;

    // Without a shown device the picture goes nowhere.
    int sets = 0, redraws = 0;
    QImage picture(4, 3, QImage::Format_ARGB32);
    EXPECT_FALSE(MultiSnapshot::showImage(*hub->pivoraState(), makeImageRef(picture),
                                          [&](StateDevice&, const DeviceScreenContentType&) { ++sets; }, [&] { ++redraws; }));
    EXPECT_EQ(sets + redraws, 0);
    const auto content = MultiSnapshot::imageContent(makeImageRef(picture));
    ASSERT_TRUE(content.asImage());
    EXPECT_EQ(content.asImage()->logicalSize, (Size{4, 3}));
    EXPECT_FALSE(content.asImage()->sourceName);
}

TEST(ControlButton, DoubleClickAndCommitsAndThePointerComesBack) {
    CursorModel cursor;
    std::vector<QPoint> moves;
    cursor.movePointer = [&](QPoint p) { moves.push_back(p); };
    ControlButton button(CameraButton::zoom, &cursor);
    int doubles = 0, commits = 0;
    std::vector<std::pair<double, double>> drags;
    button.doubleClicked = [&] { ++doubles; };
    button.didCommit = [&] { ++commits; };
    button.dragged = [&](DragDeltas d) { drags.emplace_back(d.x, d.y); };
    EXPECT_STREQ(ControlButton::symbolName(CameraButton::zoom), "magnifyingglass");
    EXPECT_STREQ(ControlButton::symbolName(CameraButton::move), "hand.raised.fingers.spread.fill");

    button.handle({TrackingEvent::MouseDown{true, 1}});
    EXPECT_TRUE(button.isDown());
    EXPECT_TRUE(cursor.cursorHidden());
    ASSERT_TRUE(cursor.rememberedPosition);
    const QPoint start = *cursor.rememberedPosition;
    DragDeltas step;
    step.x = 3;
    step.y = -2;
    button.handle({TrackingEvent::Dragged{step}});
    EXPECT_EQ(button.dragX(), 3);
    EXPECT_EQ(button.dragY(), -2);
    button.handle({TrackingEvent::MouseDown{false, 1}});
    EXPECT_EQ(moves, std::vector<QPoint>{start});
    EXPECT_FALSE(cursor.cursorHidden());
    EXPECT_FALSE(cursor.rememberedPosition);
    button.handle({TrackingEvent::MouseDown{true, 2}});
    button.handle({TrackingEvent::MouseDown{false, 1}});
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(drags.size(), 1u);

    // Releasing with nothing remembered only unhides the cursor and commits.
    cursor.rememberedPosition.reset();
    button.handle({TrackingEvent::MouseDown{false, 1}});
    EXPECT_EQ(moves.size(), 2u);
    EXPECT_EQ(commits, 3);
}

TEST(Pasteboard, OffersMediaOnlyForPicturesAndFiles) {
    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(hasImageOrFileURL(&text));
    QMimeData png;
    png.setData("image/png", QByteArray("\x89PNG", 4));
    EXPECT_TRUE(hasImageOrFileURL(&png));
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    EXPECT_TRUE(hasImageOrFileURL(&image));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/tmp/clip.mov")});
    EXPECT_TRUE(hasImageOrFileURL(&file));
    QMimeData web;
    web.setUrls({QUrl("https://example.com/a.png")});
    EXPECT_FALSE(hasImageOrFileURL(&web));
    EXPECT_FALSE(hasImageOrFileURL(nullptr));
}

}  // namespace
}  // namespace pivora
