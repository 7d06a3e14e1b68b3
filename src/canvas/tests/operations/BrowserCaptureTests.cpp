// Website captures driven onto a device against a scripted page, and the browser settings
// operations with their undo steps.
#include "canvas/operations/BrowserSettingsEdits.h"
#include "canvas/operations/WebsiteCapture.h"
#include "scene/devices/DeviceWebCapture.h"
#include "scene/tests/devices/ScreenTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace pivora {
namespace {

using namespace screentest;

// A page that finishes loading at once (or never, or fails) and answers snapshots with a picture.
class ScriptedPage : public WebView {
public:
    enum class Outcome { finishes, neverFinishes, fails };
    explicit ScriptedPage(Size size, Outcome outcome) : m_size(size), m_outcome(outcome) {}
    void load(const std::string& url) override {
        loaded = url;
        auto delegate = navigationDelegate;
        const Outcome outcome = m_outcome;
        QTimer::singleShot(0, [delegate, outcome] {
            auto d = delegate.lock();
            if (!d) return;
            d->didStartProvisionalNavigation();
            if (outcome == Outcome::finishes) d->didFinishNavigation();
            if (outcome == Outcome::fails)
                d->didFailProvisionalNavigation({webEngineErrorDomain, 1, "A server with the name “x.invalid” could not be found."});
        });
    }
    double estimatedProgress() const override { return m_outcome == Outcome::finishes ? 1.0 : 0.4; }
    void evaluateScript(const std::string&) override {}
    void takeSnapshot(double width, SnapshotHandler handler) override {
        snapshotWidth = width;
        ++snapshots;
        QImage image(int(width), int(width * m_size.height / m_size.width), QImage::Format_ARGB32);
        image.fill(qRgb(0, 200, 0));
        auto picture = std::make_shared<const QImage>(std::move(image));
        QTimer::singleShot(0, [handler, picture] { handler(picture, std::nullopt); });
    }
    void stopLoading() override {}
    void close() override {}
    Size boundsSize() const override { return m_size; }

    std::string loaded;
    double snapshotWidth = 0;
    int snapshots = 0;

private:
    Size m_size;
    Outcome m_outcome;
};

struct CaptureFixture : ScreenFixture {
    explicit CaptureFixture(const std::string& design = "browser") : ScreenFixture(design) {
        services->browser = design == "browser";
        editDeviceState([](DeviceState&) {});  // the document's entry for the device
    }
    std::shared_ptr<ScriptedPage> page;
    Size pageSize;
    WebViewFactory factory(ScriptedPage::Outcome outcome = ScriptedPage::Outcome::finishes) {
        return [this, outcome](Size size) {
            pageSize = size;
            page = std::make_shared<ScriptedPage>(size, outcome);
            return page;
        };
    }
    bool waitForEnd() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!device->webCapture().task) return true;
        }
        return false;
    }
    // Steps on the undo stack once the open event group has closed.
    size_t undoSteps() {
        drainMainQueue();
        return state->undoManager()->undoCount();
    }
    std::optional<DeviceScreenContentType::ImageContent> storedImage() const {
        const auto unit = state->primaryScreenContentUnit(device->id(), state->sceneTime());
        if (!unit || !unit->content.asImage()) return std::nullopt;
        return *unit->content.asImage();
    }
};

TEST(WebsiteCapture, SettledPageIsPreviewedAndThenWrittenAsOneUndoStep) {
    CaptureFixture f;
    const size_t steps = f.undoSteps();
    startWebsiteCapture("https://pivora.test/", f.device, {800, 600}, false, f.state, true, f.factory(), 0);
    EXPECT_EQ(f.device->webCapture().status.get(), BrowserCaptureStatus::loading(0));
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.page->loaded, "https://pivora.test/");
    EXPECT_EQ(f.pageSize, (Size{800, 600}));
    EXPECT_EQ(f.page->snapshotWidth, 800);  // a browser window's page at scale 1
    EXPECT_EQ(f.page->snapshots, 5);
    EXPECT_EQ(f.device->webCapture().status.get(), BrowserCaptureStatus::idle());
    EXPECT_FALSE(f.device->webCapture().preview);
    const auto image = f.storedImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->websiteCaptureURL, "https://pivora.test/");
    EXPECT_EQ(image->logicalSize, (Size{800, 600}));
    EXPECT_TRUE(image->generateColors);
    EXPECT_EQ(image->image->pixel(5, 5), qRgb(0, 200, 0));
    EXPECT_EQ(f.undoSteps(), steps + 1);
}

TEST(WebsiteCapture, EndsOfACaptureGiveTheStatusTheInspectorShows) {
    struct Case {
        const char* name;
        ScriptedPage::Outcome outcome;
        BrowserCaptureStatus expected;
    };
    const Case cases[] = {
        {"never settles", ScriptedPage::Outcome::neverFinishes, BrowserCaptureStatus::failed("The website capture timed out.")},
        {"host not found", ScriptedPage::Outcome::fails,
         BrowserCaptureStatus::failed("A server with the name “x.invalid” could not be found.")},
    };
    for (const auto& c : cases) {
        CaptureFixture f;
        const size_t steps = f.undoSteps();
        startWebsiteCapture("https://x.invalid/", f.device, {800, 600}, false, f.state, true, f.factory(c.outcome), 0);
        ASSERT_TRUE(f.waitForEnd()) << c.name;
        EXPECT_EQ(f.device->webCapture().status.get(), c.expected) << c.name;
        EXPECT_FALSE(f.storedImage()) << c.name;
        EXPECT_EQ(f.undoSteps(), steps) << c.name;
    }
}

TEST(WebsiteCapture, MovingThePlayheadEndsTheCaptureQuietlyAndRestoresTheScreen) {
    CaptureFixture f;
    const auto before = f.screen()->diffuse()->contents();
    startWebsiteCapture("https://pivora.test/", f.device, {800, 600}, false, f.state, true,
                        f.factory(ScriptedPage::Outcome::neverFinishes), 0.05);
    QElapsedTimer clock;
    clock.start();
    while (!f.device->webCapture().preview && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.device->webCapture().preview) << "a preview shows while the page loads";
    EXPECT_EQ(f.device->webCapture().status.get(), BrowserCaptureStatus::loading(0.4));
    f.state->setSceneTime(1);
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.device->webCapture().status.get(), BrowserCaptureStatus::idle());
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), before));
    EXPECT_FALSE(f.storedImage());
}

TEST(WebsiteCapture, CaptureWithoutUndoAndCapturesThatDoNotStart) {
    {
        CaptureFixture f;
        const size_t steps = f.undoSteps();
        startWebsiteCapture("https://pivora.test/", f.device, {800, 600}, false, f.state, false, f.factory(), 0);
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_TRUE(f.storedImage());
        EXPECT_EQ(f.undoSteps(), steps);
    }
    {  // a screen that is not a browser window gets a smaller page drawn at twice the density
        CaptureFixture f("phone");
        startWebsiteCapture("https://pivora.test/", f.device, {1000, 500}, false, f.state, true, f.factory(), 0);
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_EQ(f.pageSize, (Size{300, 150}));
        EXPECT_EQ(f.page->snapshotWidth, 600);
    }
    for (Size size : {Size{0, 600}, Size{800, NAN}}) {
        CaptureFixture f;
        startWebsiteCapture("https://pivora.test/", f.device, size, false, f.state, true, f.factory(), 0);
        EXPECT_FALSE(f.page);
        EXPECT_EQ(f.device->webCapture().status.get(), BrowserCaptureStatus::idle());
    }
    {  // a device that is not shown
        CaptureFixture f;
        f.state->setShownDevices({});
        startWebsiteCapture("https://pivora.test/", f.device, {800, 600}, false, f.state, true, f.factory(), 0);
        EXPECT_FALSE(f.page);
    }
}

// ---- settings changes ----

class CountingTask : public WebCaptureTask {
public:
    void cancel() override { ++cancels; }
    int cancels = 0;
};

TEST(BrowserSettingsEdits, OnlyPageSizeChangesEndARunningCapture) {
    CaptureFixture f;
    BrowserDeviceSettings settings;
    settings.autoSize = false;
    applyBrowserSettings(*f.state, settings, f.device->id(), true);
    const size_t steps = f.undoSteps();

    // The same settings again: nothing, not even an undo step.
    applyBrowserSettings(*f.state, settings, f.device->id(), true);
    EXPECT_EQ(f.undoSteps(), steps);

    auto task = std::make_shared<CountingTask>();
    f.device->webCapture().task = task;
    auto addressOnly = settings;
    addressOnly.address = "pivora.test";
    applyBrowserSettings(*f.state, addressOnly, f.device->id(), true);
    EXPECT_EQ(f.state->currentDeviceState(f.device->id()).browser, addressOnly);
    EXPECT_EQ(task->cancels, 0);
    EXPECT_EQ(f.undoSteps(), steps + 1);
    EXPECT_EQ(f.state->undoManager()->undoActionName(), "Change Browser");

    auto taller = addressOnly;
    taller.height = 1200;
    applyBrowserSettings(*f.state, taller, f.device->id(), true);
    EXPECT_EQ(task->cancels, 1);

    // Previewing a new height ends the capture at once and stores nothing.
    auto task2 = std::make_shared<CountingTask>();
    f.device->webCapture().task = task2;
    auto previewed = taller;
    previewed.height = 300;
    previewBrowserSettings(*f.state, previewed, f.device->id());
    EXPECT_EQ(task2->cancels, 1);
    EXPECT_EQ(f.device->browserSettings(), previewed);
    EXPECT_EQ(f.state->currentDeviceState(f.device->id()).browser, taller);
    applyBrowserSettings(*f.state, taller, f.device->id(), true);
    EXPECT_EQ(f.device->browserSettings(), taller) << "applying ends the preview";
}

TEST(BrowserSettingsEdits, UndoRestoresTheSettingsAndTheScreenARecaptureReplaced) {
    CaptureFixture f;
    const auto captured = DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(
        makeImage(8, 8, 0xff0000ff), std::nullopt, true, false, Size{800, 600}, "https://pivora.test/"));
    ASSERT_TRUE(f.state->addScreenContents({captured}, f.device->id(), std::nullopt, 0, false));
    const auto unit = f.state->primaryScreenContentUnit(f.device->id(), 0);
    ASSERT_TRUE(unit);
    EXPECT_FALSE(f.state->currentDeviceState(f.device->id()).browser);
    const size_t steps = f.undoSteps();

    BrowserDeviceSettings wider;
    wider.autoSize = false;
    wider.width = 2000;
    setBrowserSettings(*f.state, wider, f.device->id(), unit);
    // The recapture writes its picture without an undo step of its own.
    f.state->undoManager()->disableUndoRegistration();
    f.state->replaceScreenContent(f.device->id(), std::nullopt, unit->id, imageContents(makeImage(8, 8, 0xffff0000)));
    f.state->undoManager()->enableUndoRegistration();
    EXPECT_EQ(f.undoSteps(), steps + 1);

    f.state->undoManager()->undo();
    EXPECT_FALSE(f.state->currentDeviceState(f.device->id()).browser) << "no stored settings, as before";
    EXPECT_EQ(f.device->browserSettings(), BrowserDeviceSettings{});
    const auto restored = f.state->primaryScreenContentUnit(f.device->id(), 0);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->content.isSameContent(captured));

    f.undoSteps();
    f.state->undoManager()->redo();
    EXPECT_EQ(f.state->currentDeviceState(f.device->id()).browser, wider);
}

TEST(BrowserSettingsEdits, DeviceWithoutADocumentEntryIsLeftAlone) {
    CaptureFixture f;
    const size_t steps = f.undoSteps();
    setBrowserSettings(*f.state, BrowserDeviceSettings{}, "no such device", std::nullopt);
    EXPECT_EQ(f.undoSteps(), steps);
    EXPECT_FALSE(f.state->values().deviceStates.count("no such device"));
}

}  // namespace
}  // namespace pivora
