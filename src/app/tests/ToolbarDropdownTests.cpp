#include <filesystem>
#include <map>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QListWidget>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/ToolbarDropdownActions.h"
#include "app/ToolbarDropdownItem.h"
#include "app/ToolbarDropdownViewController.h"
#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/NotificationNames.h"
#include "export/OutputRatio.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

// ---- the table and the popover ------------------------------------------------------------------

TEST(ToolbarDropdown, PopoversGroupTheirEntriesUnderTheirSections) {
    struct Case {
        ToolbarDropdownButton button;
        std::vector<std::pair<std::string, int>> sections;
    };
    const Case cases[] = {
        {ToolbarDropdownButton::importer, {{"Import", 4}, {"Connected Device", 2}}},
        {ToolbarDropdownButton::exporter, {{"Export", 2}, {"Social Media", 4}, {"Video Editing", 2}, {"Other", 1}}},
    };
    for (const auto& each : cases) {
        ToolbarDropdownViewController popover(each.button);
        ASSERT_EQ(popover.numberOfSections(), int(each.sections.size()));
        for (int section = 0; section < popover.numberOfSections(); ++section) {
            EXPECT_EQ(rawValue(popover.sections()[size_t(section)]), each.sections[size_t(section)].first);
            EXPECT_EQ(popover.numberOfItemsInSection(section), each.sections[size_t(section)].second);
        }
        EXPECT_THROW(popover.itemsInSection(popover.numberOfSections()), std::out_of_range);
        // Headers plus entries.
        EXPECT_EQ(popover.listView()->count(), int(each.sections.size() + popover.items().size()));
    }
    EXPECT_EQ(toolbarDropDownSection("Video Editing"), ToolbarDropDownSection::videoEditing);
    EXPECT_EQ(toolbarDropDownSection("video editing"), std::nullopt);

    const auto* video = ToolbarDropdownItem::named("Video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->moreInfo, "(⌘⇧E)");
    EXPECT_EQ(video->keyEquivalentModifier, modifierCommand | modifierShift);
    EXPECT_EQ(ToolbarDropdownItem::named("Snapshot")->keyEquivalentModifier, modifierShift);
    EXPECT_EQ(ToolbarDropdownItem::named("Social media")->action, ToolbarDropdownItemAction::exportFacebook);
    EXPECT_EQ(ToolbarDropdownItem::named("Social media")->iconImageName(), "toolbarSocialMedia");
}

TEST(ToolbarDropdown, DeviceEntriesNameTheConnectedPhoneAndTheHeightIsCapped) {
    const auto& record = *ToolbarDropdownItem::named("Record iPhone or iPad");
    const auto& mirror = *ToolbarDropdownItem::named("Mirror iPhone or iPad");
    using Text = ToolbarDropdownViewController::ItemText;
    EXPECT_EQ(ToolbarDropdownViewController::itemText(record, std::nullopt), (Text{"Record iPhone or iPad", "Connect via USB"}));
    EXPECT_EQ(ToolbarDropdownViewController::itemText(record, "Ada's Phone"), (Text{"Record iOS device for videos", "Ada's Phone"}));
    EXPECT_EQ(ToolbarDropdownViewController::itemText(mirror, "Ada's Phone"),
              (Text{"Mirror iOS device for screenshots", "Ada's Phone"}));
    EXPECT_EQ(ToolbarDropdownViewController::itemText(*ToolbarDropdownItem::named("Web Animation"), "Ada's Phone"),
              (Text{"Web Animation", "Using lottie.js"}));

    ToolbarDropdownViewController popover(ToolbarDropdownButton::importer);
    auto center = NotificationCenter::defaultCenter();
    center->post(NotificationName::captureDeviceConnected, std::string("Ada's Phone"));
    EXPECT_EQ(connectedCaptureDeviceName(), "Ada's Phone");
    QCoreApplication::processEvents();
    EXPECT_TRUE(popover.listView()->item(popover.listView()->count() - 1)->text().contains("Ada's Phone"));
    center->post(NotificationName::captureDeviceDisconnected);
    QCoreApplication::processEvents();
    EXPECT_FALSE(connectedCaptureDeviceName());
    EXPECT_TRUE(popover.listView()->item(popover.listView()->count() - 1)->text().contains("Connect via USB"));

    // Shortcuts in help lines name the keys pressed here.
    EXPECT_EQ(ToolbarDropdownViewController::itemText(*ToolbarDropdownItem::named("Video"), std::nullopt),
              (Text{"Video", "(Ctrl+Shift+E)"}));

    EXPECT_EQ(ToolbarDropdownViewController::fittedHeight(1000, 2000), 800);
    EXPECT_EQ(ToolbarDropdownViewController::fittedHeight(1000, 300), 300);
}

TEST(ToolbarDropdown, EntriesDrawTheirHelpBelowTheirTitleWithinTheirRow) {
    for (auto button : {ToolbarDropdownButton::importer, ToolbarDropdownButton::exporter}) {
        ToolbarDropdownViewController popover(button);
        popover.show();
        QListWidget* list = popover.listView();
        int entries = 0;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->data(Qt::UserRole + 1).isValid()) continue;  // a section header
            ++entries;
            const auto [title, help] = popover.entryTextRects(row);
            SCOPED_TRACE(list->item(row)->text().toStdString());
            EXPECT_FALSE(title.isEmpty());
            EXPECT_FALSE(help.isEmpty());
            EXPECT_GT(help.top(), title.bottom());
            EXPECT_LE(help.bottom(), list->visualItemRect(list->item(row)).height());
        }
        EXPECT_EQ(entries, int(popover.items().size()));
        popover.close();
    }
}

TEST(ToolbarDropdown, ChoosingAnEntryPerformsItsActionOnceAndCloses) {
    std::vector<ToolbarDropdownItemAction> performed;
    auto* popover = ToolbarDropdownViewController::present(nullptr, 1, [&](auto action) { performed.push_back(action); });
    EXPECT_EQ(popover->representedButton(), ToolbarDropdownButton::exporter);
    popover->selectItem(1, 2);  // Social Media: Vimeo, Youtube, Social media, Dribbble
    EXPECT_EQ(performed, std::vector<ToolbarDropdownItemAction>{ToolbarDropdownItemAction::exportFacebook});
    EXPECT_FALSE(popover->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto* importer = ToolbarDropdownViewController::present(nullptr, 0, nullptr);
    EXPECT_EQ(importer->representedButton(), ToolbarDropdownButton::importer);
    importer->selectItem(0, 0);  // no delegate: closes all the same
    EXPECT_FALSE(importer->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- the actions ------------------------------------------------------------------------------

struct FakeTarget final : ToolbarDropdownActionTarget {
    std::shared_ptr<Shared> hub;
    std::optional<std::string> fileToChoose;  // none: the user cancels
    std::vector<std::string> lastAllowedTypes;
    bool hasWindow = true;
    bool renderDialog = true;
    bool canvas = true;
    bool mirrorButton = true;
    bool promptSucceeds = false;
    int panels = 0;
    std::vector<std::string> calls;

    std::shared_ptr<Shared> dropdownShared() const override { return hub; }
    bool askForFile(const std::vector<std::string>& types, std::function<void(const std::string&)> chosen) override {
        if (!hasWindow) return false;
        ++panels;
        lastAllowedTypes = types;
        if (fileToChoose) chosen(*fileToChoose);
        return true;
    }
    bool hasRenderDialog() const override { return renderDialog; }
    bool renderWithPreset(const std::string& preset) override {
        calls.push_back("render " + preset);
        return renderDialog;
    }
    void enterPresentation() override { calls.push_back("presentation"); }
    void shutterPressed() override { calls.push_back("shutter"); }
    bool hasRecordDeviceButton() const override { return true; }
    void recordDeviceClicked() override { calls.push_back("record"); }
    bool switchOnDeviceMirrorButton() override {
        calls.push_back("mirror button");
        return mirrorButton;
    }
    bool toggleDeviceMirror() override {
        calls.push_back("mirror");
        return canvas;
    }
    void openDevicePluginPrompt(std::function<void(bool)> completion) override {
        calls.push_back("prompt");
        completion(promptSucceeds);
    }
    bool canSetSceneBackground() const override { return canvas; }
    bool setSceneBackground(const std::string& file) override {
        calls.push_back("background " + fs::path(file).filename().string());
        return canvas;
    }
    void showMessage(const std::string& text) override { calls.push_back("message " + text); }
};

// A built-in phone attached to a state, so that its screen can show pictures.
std::shared_ptr<Device> attachedPhone(const std::shared_ptr<PivoraState>& state,
                                      std::vector<BuiltInDeviceScene>& keep) {
    keep.push_back(generateBuiltInDeviceScene("phone"));
    auto deviceNode = keep.back().scene->rootNode()->childNodes().front();
    auto transform = Node::make("transform");
    keep.back().scene->rootNode()->addChildNode(transform);
    transform->addChildNode(deviceNode);
    auto device = Device::make();
    device->publishedMetadata = keep.back().metadata;
    device->attach(deviceNode, deviceModelForNode(deviceNode), state);
    return device;
}

// A document with two phones and a fake window; analytics events are collected.
struct ActionsTest : ::testing::Test {
    std::shared_ptr<Document> document;
    std::shared_ptr<PivoraState> state;
    std::vector<BuiltInDeviceScene> scenes;
    std::shared_ptr<Device> first;
    std::shared_ptr<Device> second;
    std::shared_ptr<FakeTarget> target = std::make_shared<FakeTarget>();
    std::vector<std::pair<std::string, nlohmann::json>> events;
    ToolbarDropdownServices saved = ToolbarDropdownServices::shared();

    ActionsTest() {
        registerDocumentCodingSupport();
        document = Document::make();
        state = document->shared()->pivoraState();
        first = attachedPhone(state, scenes);
        second = attachedPhone(state, scenes);
        state->setShownDevices({first, second});
        target->hub = document->shared();
        ToolbarDropdownServices::shared().track = [this](const std::string& event, const nlohmann::json& properties) {
            events.emplace_back(event, properties);
        };
    }
    ~ActionsTest() override { ToolbarDropdownServices::shared() = saved; }

    void perform(ToolbarDropdownItemAction action) { performToolbarDropdownAction(target, action); }

    std::string pngFile(const std::string& name) {
        const auto folder = fs::temp_directory_path() / ("pivora-dropdown-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        QImage image(8, 6, QImage::Format_ARGB32);
        image.fill(Qt::green);
        image.save(QString::fromStdString((folder / name).string()), "PNG");
        return (folder / name).string();
    }
};

TEST_F(ActionsTest, ImageImportGoesToTheFirstDeviceOnlyAndCountsItsFormat) {
    target->fileToChoose = std::nullopt;  // cancelled: nothing at all
    perform(ToolbarDropdownItemAction::importScreenshot);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(first->screenContents().asImage());

    target->fileToChoose = pngFile("Shot.PNG");
    perform(ToolbarDropdownItemAction::importScreenshot);
    const auto* image = first->screenContents().asImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->logicalSize, (Size{8, 6}));
    EXPECT_FALSE(second->screenContents().asImage());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "Import");
    EXPECT_EQ(events[0].second, (nlohmann::json{{"location", "toolbar_dropdown"}, {"type", "image"}, {"format", "PNG"}}));
    EXPECT_NE(std::find(target->lastAllowedTypes.begin(), target->lastAllowedTypes.end(), "png"),
              target->lastAllowedTypes.end());

    // No shown device: the user hears why before any file panel, and nothing changes; an unreadable
    // file: no change either.
    state->setShownDevices({});
    for (auto action : {ToolbarDropdownItemAction::importScreenshot, ToolbarDropdownItemAction::importVideo}) {
        const int panels = target->panels;
        perform(action);
        EXPECT_EQ(target->panels, panels);
        EXPECT_EQ(target->calls.back(),
                  "message Add a device to the scene first: imported pictures and videos go on the screen of its first device.");
    }
    state->setShownDevices({second});
    target->fileToChoose = "/nonexistent/picture.png";
    perform(ToolbarDropdownItemAction::importScreenshot);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(second->screenContents().asImage());
}

TEST_F(ActionsTest, VideoAudioAndBackgroundImports) {
    target->fileToChoose = "/movies/Clip.mov";
    perform(ToolbarDropdownItemAction::importVideo);
    ASSERT_TRUE(first->screenContents().asVideo());
    EXPECT_EQ(first->screenContents().asVideo()->videoURL, "file:///movies/Clip.mov");
    EXPECT_EQ(events.back().second["type"], "video");
    EXPECT_EQ(events.back().second["format"], "mov");

    // Audio goes to the timeline at the current time once the audio area is there; until then the user
    // is told so before choosing a file.
    int panels = target->panels;
    perform(ToolbarDropdownItemAction::importAudio);
    EXPECT_EQ(target->calls.back(), "message Audio clips cannot be added in this version of Pivora yet.");
    EXPECT_EQ(target->panels, panels);
    EXPECT_EQ(events.size(), 1u);
    std::vector<std::pair<std::string, double>> added;
    ToolbarDropdownServices::shared().addAudio = [&](PivoraState&, const std::string& file, double time) {
        added.emplace_back(file, time);
    };
    state->setSceneTime(2.5);
    target->fileToChoose = "/music/Song.mp3";
    perform(ToolbarDropdownItemAction::importAudio);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], (std::pair<std::string, double>{"/music/Song.mp3", 2.5}));
    EXPECT_EQ(events.back().second, (nlohmann::json{{"location", "toolbar_dropdown"}, {"type", "audio"}, {"format", "mp3"}}));

    // Background: without a canvas the user is told before choosing a file; with one, movies and
    // pictures are both allowed and the event has no format.
    target->fileToChoose = "/pictures/Sky.jpg";
    target->canvas = false;
    panels = target->panels;
    const size_t eventCount = events.size();
    perform(ToolbarDropdownItemAction::importBackground);
    EXPECT_EQ(target->panels, panels);
    EXPECT_EQ(events.size(), eventCount);
    EXPECT_EQ(target->calls.back(),
              "message The scene background can only be set from the canvas, which this window does not have yet.");
    target->canvas = true;
    perform(ToolbarDropdownItemAction::importBackground);
    EXPECT_NE(std::find(target->lastAllowedTypes.begin(), target->lastAllowedTypes.end(), "mov"), target->lastAllowedTypes.end());
    EXPECT_NE(std::find(target->lastAllowedTypes.begin(), target->lastAllowedTypes.end(), "jpg"), target->lastAllowedTypes.end());
    EXPECT_EQ(events.back().second, (nlohmann::json{{"location", "toolbar_dropdown"}, {"type", "sceneBackground"}}));
    EXPECT_EQ(target->calls.back(), "background Sky.jpg");
}

TEST_F(ActionsTest, ExportsOpenTheirPresetsAndSendTheDialogEvent) {
    struct Case {
        ToolbarDropdownItemAction action;
        std::string preset;
        std::optional<std::string> property;
        std::string type;
    };
    using A = ToolbarDropdownItemAction;
    const Case cases[] = {
        {A::exportVimeo, "Vimeo", "vimeo", "video"},
        {A::exportLinkedIn, "Facebook", "linkedin", "video"},
        {A::exportFacebook, "Facebook", "facebook", "video"},
        {A::exportTwitter, "Twitter", "twitter", "video"},
        {A::exportProRes4444, "Apple ProRes 4444", "prores4444", "video"},
        {A::exportVideo, "Movie", std::nullopt, "video"},
        {A::exportPNGSequence, "PNG", std::nullopt, "png_sequence"},
        {A::exportLottie, "Web (Lottie JSON)", std::nullopt, "web_animation"},
    };
    for (const auto& each : cases) {
        events.clear();
        perform(each.action);
        EXPECT_EQ(target->calls.back(), "render " + each.preset);
        nlohmann::json expected = {{"location", "toolbar_dropdown"}, {"type", each.type}};
        if (each.property) expected["preset"] = *each.property;
        ASSERT_EQ(events.size(), 1u) << each.preset;
        EXPECT_EQ(events[0].first, "render_dialog_show");
        EXPECT_EQ(events[0].second, expected);
    }
    // Without a render dialog the user is told, and nothing is counted.
    events.clear();
    target->renderDialog = false;
    perform(A::exportVideo);
    EXPECT_EQ(target->calls.back(), "message Exporting is not available in this version of Pivora yet.");
    EXPECT_TRUE(events.empty());
}

TEST_F(ActionsTest, DribbbleSetsItsAspectRatioUndoably) {
    const auto previous = state->values().aspectRatio;
    perform(ToolbarDropdownItemAction::exportDribbble);
    ASSERT_TRUE(state->values().aspectRatio);
    EXPECT_EQ(state->values().aspectRatio->width, 3200);
    EXPECT_EQ(state->values().aspectRatio->height, 2400);
    EXPECT_EQ(target->calls.back(), "render Dribble");
    EXPECT_EQ(events.back().second["preset"], "dribbble");
    QCoreApplication::processEvents();  // the undo group closes at the end of the turn
    EXPECT_EQ(document->undoManager()->undoActionName(), "Change Aspect Ratio");
    document->undoManager()->undo();
    EXPECT_EQ(state->values().aspectRatio, previous);

    // Refused for want of a render dialog, the export leaves the aspect ratio and the undo history alone.
    QCoreApplication::processEvents();
    target->renderDialog = false;
    const bool couldUndo = document->undoManager()->canUndo();
    perform(ToolbarDropdownItemAction::exportDribbble);
    EXPECT_EQ(state->values().aspectRatio, previous);
    EXPECT_EQ(target->calls.back(), "message Exporting is not available in this version of Pivora yet.");
    QCoreApplication::processEvents();
    EXPECT_EQ(document->undoManager()->canUndo(), couldUndo);
}

TEST_F(ActionsTest, DeviceAndPresentationActions) {
    // Mirroring without a phone: the prompt opens and the event goes at once; a cancelled prompt
    // starts nothing.
    NotificationCenter::defaultCenter()->post(NotificationName::captureDeviceDisconnected);
    perform(ToolbarDropdownItemAction::iosMirroring);
    EXPECT_EQ(target->calls, std::vector<std::string>{"prompt"});
    EXPECT_EQ(events.back().second, (nlohmann::json{{"location", "toolbar_dropdown"}, {"type", "mirror"}}));
    target->calls.clear();
    target->promptSucceeds = true;
    perform(ToolbarDropdownItemAction::iosMirroring);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"prompt", "mirror button", "mirror"}));

    // With a phone connected, mirroring starts at once.
    target->calls.clear();
    NotificationCenter::defaultCenter()->post(NotificationName::captureDeviceConnected, std::string("Pixel"));
    perform(ToolbarDropdownItemAction::iosMirroring);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"mirror button", "mirror"}));
    NotificationCenter::defaultCenter()->post(NotificationName::captureDeviceDisconnected);

    target->calls.clear();
    events.clear();
    perform(ToolbarDropdownItemAction::iosRecording);
    perform(ToolbarDropdownItemAction::startPresentation);
    perform(ToolbarDropdownItemAction::exportSnapshot);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"record", "presentation", "shutter"}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second["type"], "in_app_recording");
    EXPECT_EQ(events[1].first, "Export");
    EXPECT_EQ(events[1].second, (nlohmann::json{{"location", "toolbar_dropdown"}, {"type", "presentation_mode"}}));
}

}  // namespace
}  // namespace pivora
