// The browser inspector's own rules: which addresses can be captured, when the typed address is
// stored, how number fields clamp, preview and commit, and what the status strip and switch show.
#include "canvas/operations/BrowserSettingsEdits.h"
#include "scene/devices/DeviceWebCapture.h"
#include "scene/tests/devices/ScreenTestSupport.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/BrowserDevicePanel.h"
#include "ui/tests/TestApplication.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pivora {
namespace {

using namespace screentest;

struct ApplicationFirst {
    ApplicationFirst() { testing::ensureTestApplication(); }
};

struct InspectorFixture : ApplicationFirst, ScreenFixture {
    InspectorFixture() : ScreenFixture("browser") {
        services->browser = true;
        editDeviceState([](DeviceState&) {});  // the document's entry for the device
        state->setSelectedDevice(device);
    }
    std::unique_ptr<BrowserDeviceInspector> make(BrowserDeviceInspector::Section section) {
        return std::make_unique<BrowserDeviceInspector>(device, state, section);
    }
    size_t undoSteps() {
        drainMainQueue();
        return state->undoManager()->undoCount();
    }
    std::optional<BrowserDeviceSettings> stored() const { return state->currentDeviceState(device->id()).browser; }
};

void waitMs(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(BrowserDeviceInspector, CaptureAddressIsNormalisedAndOnlyWebAddressesQualify) {
    struct Case {
        const char* typed;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"pivora.test", "https://pivora.test"},
        {"  pivora.test/page?q=1 \n", "https://pivora.test/page?q=1"},
        {"HTTP://Pivora.test/", "http://pivora.test/"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"", std::nullopt},
        {"   \t", std::nullopt},
        {"ftp://pivora.test/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript://alert(1)", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserDeviceInspector::captureURL(c.typed), c.url) << c.typed;

    // The menu is disabled for an address that cannot be captured; the stored text stays as typed.
    InspectorFixture f;
    auto inspector = f.make(BrowserDeviceInspector::Section::screen);
    inspector->setAddress("ftp://pivora.test");
    EXPECT_FALSE(inspector->captureMenuButton()->isEnabled());
    inspector->setAddress("pivora.test");
    EXPECT_TRUE(inspector->captureMenuButton()->isEnabled());
    inspector->commitAddress();
    EXPECT_EQ(f.stored()->address, "pivora.test");
}

TEST(BrowserDeviceInspector, TypedAddressIsStoredOnceAfterTypingPauses) {
    InspectorFixture f;
    auto inspector = f.make(BrowserDeviceInspector::Section::screen);
    const size_t steps = f.undoSteps();
    for (const char* text : {"p", "pi", "piv", "pivora.test"}) {
        inspector->setAddress(text);
        waitMs(40);
    }
    EXPECT_FALSE(f.stored()) << "nothing stored while typing goes on";
    waitMs(300);
    ASSERT_TRUE(f.stored());
    EXPECT_EQ(f.stored()->address, "pivora.test");
    EXPECT_EQ(f.undoSteps(), steps + 1);
    EXPECT_FALSE(f.device->webCapture().task) << "storing the address captures nothing";
    // Undo brings the old address back into the field.
    f.state->undoManager()->undo();
    inspector->refresh();
    EXPECT_EQ(inspector->addressField()->text(), "example.com");
}

TEST(BrowserDeviceInspector, AddressIsStoredOnlyForTheEditedDevice) {
    InspectorFixture f;
    auto other = Device::make();
    f.state->setShownDevices({f.device, other});
    f.state->setSelectedDevice(nullptr);
    auto inspector = f.make(BrowserDeviceInspector::Section::screen);
    inspector->setAddress("pivora.test");
    inspector->commitAddress();
    waitMs(250);
    EXPECT_FALSE(f.stored()) << "two devices shown and none selected";
    f.state->setSelectedDevice(other);
    inspector->commitAddress();
    EXPECT_FALSE(f.stored()) << "another device is selected";
    f.state->setShownDevices({f.device});
    f.state->setSelectedDevice(nullptr);
    inspector->commitAddress();
    ASSERT_TRUE(f.stored()) << "the only device shown";
    EXPECT_EQ(f.stored()->address, "pivora.test");
}

TEST(BrowserDeviceInspector, ReturnEndsEditingThenAsksForACapture) {
    InspectorFixture f;
    auto inspector = f.make(BrowserDeviceInspector::Section::screen);
    auto* field = inspector->addressField();
    std::vector<std::string> calls;
    field->commit = [&] { calls.push_back("commit"); };
    field->capture = [&] { calls.push_back("capture"); };
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},      {Qt::Key_Return, Qt::ControlModifier, true},
        {Qt::Key_Enter, Qt::ControlModifier, true},  {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_Return, Qt::AltModifier, false},    {Qt::Key_A, Qt::ControlModifier, false},
    };
    for (const auto& c : cases) {
        calls.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(field, &press);
        const std::vector<std::string> expected =
            c.handled ? std::vector<std::string>{"commit", "capture"} : std::vector<std::string>{};
        EXPECT_EQ(calls, expected) << c.key << " " << c.modifiers.toInt();
    }
    // Text set from outside replaces the field's; the same text leaves it (and its cursor) alone.
    field->setText("pivora.test");
    field->setCursorPosition(3);
    field->setBoundText("pivora.test");
    EXPECT_EQ(field->cursorPosition(), 3);
    field->setBoundText("other.test");
    EXPECT_EQ(field->text(), "other.test");
}

TEST(BrowserDeviceInspector, TypedSizesAreClampedAndStoredAsOneStepEach) {
    InspectorFixture f;
    BrowserDeviceSettings manual;
    manual.autoSize = false;
    manual.height = NAN;
    applyBrowserSettings(*f.state, manual, f.device->id(), false);
    auto inspector = f.make(BrowserDeviceInspector::Section::screen);
    EXPECT_TRUE(inspector->sizeRow()->isVisibleTo(inspector.get()));
    const size_t steps = f.undoSteps();
    inspector->widthField()->enterValue(10);
    f.undoSteps();  // each typed value arrives in an event of its own
    EXPECT_EQ(f.stored()->width, 64);
    EXPECT_EQ(f.stored()->height, 808) << "a side that is not finite is written as its default";
    inspector->widthField()->enterValue(20000);
    f.undoSteps();
    EXPECT_EQ(f.stored()->width, 16384);
    inspector->setNumber(&BrowserDeviceSettings::height, true, INFINITY);
    EXPECT_EQ(f.stored()->height, 808) << "a value that is not finite is ignored";
    EXPECT_EQ(f.undoSteps(), steps + 2);
    inspector->autoSizeSwitch()->click();
    EXPECT_TRUE(f.stored()->autoSize);
    EXPECT_FALSE(inspector->sizeRow()->isVisibleTo(inspector.get()));
}

TEST(BrowserDeviceInspector, DragPreviewsEveryStepAndCommitsOnceAtItsEnd) {
    InspectorFixture f;
    auto inspector = f.make(BrowserDeviceInspector::Section::appearance);
    const size_t steps = f.undoSteps();
    auto* depth = inspector->buttonDepthField();
    depth->beginDrag();
    depth->dragBy(20);
    EXPECT_NEAR(inspector->effectiveSettings().buttonDepth, 0.45, 1e-9) << "the draft follows the drag";
    depth->dragBy(40);
    EXPECT_NEAR(inspector->effectiveSettings().buttonDepth, 0.9, 1e-9);
    EXPECT_FALSE(f.stored()) << "nothing stored during the drag";
    depth->endDrag();
    ASSERT_TRUE(f.stored());
    EXPECT_NEAR(f.stored()->buttonDepth, 0.9, 1e-9);
    EXPECT_EQ(f.undoSteps(), steps + 1);

    // Going away in the middle of a drag commits the draft.
    auto glyph = inspector->glyphDepthField();
    glyph->beginDrag();
    glyph->dragBy(10);
    inspector.reset();
    EXPECT_NEAR(f.stored()->glyphDepth, 0.15, 1e-9);
    EXPECT_EQ(f.undoSteps(), steps + 2);
}

TEST(BrowserDeviceInspector, DarkModeFollowsTheSidebarUntilChosen) {
    InspectorFixture f;
    auto inspector = f.make(BrowserDeviceInspector::Section::appearance);
    inspector->setColorSchemeIsDark(true);
    EXPECT_TRUE(inspector->darkModeSwitch()->isChecked());
    inspector->setColorSchemeIsDark(false);
    EXPECT_FALSE(inspector->darkModeSwitch()->isChecked());
    inspector->darkModeSwitch()->click();
    EXPECT_EQ(f.stored()->appearance, DesktopAppearance::dark);
    inspector->darkModeSwitch()->click();
    EXPECT_EQ(f.stored()->appearance, DesktopAppearance::light);
    inspector->setColorSchemeIsDark(true);
    EXPECT_FALSE(inspector->darkModeSwitch()->isChecked()) << "an explicit light stays light";
}

TEST(BrowserDeviceInspector, StatusStripAndFailureButtonFollowTheCapture) {
    InspectorFixture f;
    auto inspector = f.make(BrowserDeviceInspector::Section::screen);
    struct Case {
        BrowserCaptureStatus status;
        bool strip;
        bool determinate;
        const char* name;
        bool failure;
    };
    const Case cases[] = {
        {BrowserCaptureStatus::loading(0), true, false, "Capturing website", false},
        {BrowserCaptureStatus::loading(0.4), true, true, "Loading website", false},
        {BrowserCaptureStatus::snapshotting(), true, false, "Capturing website", false},
        {BrowserCaptureStatus::idle(), false, false, "", false},
        {BrowserCaptureStatus::failed("The website capture timed out."), false, false, "", true},
    };
    for (const auto& c : cases) {
        f.device->webCapture().status = c.status;
        drainMainQueue();
        auto* bar = inspector->statusBar();
        EXPECT_EQ(bar->isVisibleTo(inspector.get()), c.strip) << c.name;
        if (c.strip) {
            EXPECT_EQ(bar->maximum() > 0, c.determinate) << c.name;
        }
        EXPECT_EQ(bar->accessibleName().toStdString(), c.name);
        EXPECT_EQ(inspector->failureButton()->isVisibleTo(inspector.get()), c.failure) << c.name;
    }
    EXPECT_EQ(inspector->failureButton()->toolTip(), "The website capture timed out.");
    inspector->failureButton()->click();
    EXPECT_EQ(inspector->captureError(), "The website capture timed out.");
    EXPECT_EQ(inspector->captureErrorAlert()->windowTitle(), "Website Could Not Be Captured");
    inspector->dismissCaptureError();
    EXPECT_FALSE(inspector->captureError());
}

}  // namespace
}  // namespace pivora
