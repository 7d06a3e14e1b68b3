// The first window Pivora shows instead of an empty document, the first-launch bookkeeping, the
// e-mail outbox and the start and e-mail windows themselves.
#include <cmath>
#include <filesystem>
#include <limits>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "platform/deferred/DeferredLibraries.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/shell/ShellAnalytics.h"
#include "ui/shell/StartWindow.h"
#include "ui/shell/StartWindowPolicy.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

fs::path scratch(const std::string& name) {
    const auto folder = fs::temp_directory_path() / ("pivora-start-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto path = folder / name;
    fs::remove_all(path);
    return path;
}

void closeAllDocuments() {
    while (!DocumentController::shared().documents().empty()) {
        DocumentController::shared().documents().front()->close();
        drain();
    }
}

TEST(StartWindowPolicy, LaunchAsksAboutAnUntitledDocumentOnlyWhenNothingWasHanded) {
    struct Case {
        const char* name;
        std::vector<std::string> handed;
        size_t openDocuments;
        bool asks;
    };
    const Case cases[] = {
        {"empty launch", {}, 0, true},
        {"a document file", {"/tmp/a.pivora"}, 0, false},
        {"a job URL", {"pivora://run?job=/tmp/j.json"}, 0, false},
        {"a document already restored", {}, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartWindowPolicy::launchAsksAboutUntitledDocument(c.handed, c.openDocuments), c.asks) << c.name;
    }
}

TEST(StartWindowPolicy, FirstWindowFollowsTheLaunchHistoryAndTheStoredAddress) {
    using W = StartWindowPolicy::FirstWindow;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        nlohmann::json stored;  // keys present before the question
        W expected;
        bool bookkeepingRuns;
    };
    const Case cases[] = {
        {"first launch of a new user", {"pivora"}, nlohmann::json::object(), W::emailAsker, true},
        {"new user after giving an address", {"pivora"}, {{"firstLaunch", 5.0}, {"filawaaeai", true}, {"emgvn", "a@b.co"}},
         W::startWindow, false},
        {"new user who has not answered yet", {"pivora"}, {{"firstLaunch", 5.0}, {"filawaaeai", true}}, W::emailAsker, false},
        {"user from before the marker, no address", {"pivora"}, {{"firstLaunch", 5.0}}, W::startWindow, false},
        {"agent set-up launch", {"pivora", "--show-agent-setup"}, nlohmann::json::object(), W::none, false},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::atPath(scratch("policy.json"));
        for (const auto& [key, value] : c.stored.items()) defaults->setObject(key, value);
        EXPECT_EQ(StartWindowPolicy::windowInsteadOfUntitledDocument(c.arguments, *defaults, 1234.0), c.expected) << c.name;
        EXPECT_EQ(defaults->doubleForKey("firstLaunch") == 1234.0, c.bookkeepingRuns) << c.name;
    }
}

TEST(StartWindowPolicy, FirstLaunchBookkeepingRunsOnceAndSetsTheMarkers) {
    std::vector<std::string> events;
    ShellAnalytics::sink() = [&](const std::string& event, const nlohmann::json&) { events.push_back(event); };
    auto defaults = UserDefaults::atPath(scratch("first.json"));
    EXPECT_TRUE(StartWindowPolicy::performFirstLaunchBookkeeping(*defaults, 100.0));
    EXPECT_FALSE(StartWindowPolicy::performFirstLaunchBookkeeping(*defaults, 200.0));
    EXPECT_EQ(defaults->doubleForKey("firstLaunch"), 100.0);
    for (const char* key : {"templateLibraryApplicationSupportMigrationCompleted", "filawaaeai", "filawaafnein", "filawaacast"}) {
        EXPECT_TRUE(defaults->boolForKey(key)) << key;
    }
    EXPECT_EQ(events, std::vector<std::string>{"First launch"});

    // A stored NaN counts as set: the bookkeeping never runs twice on a machine.
    auto odd = UserDefaults::atPath(scratch("nan.json"));
    odd->setDouble("firstLaunch", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(StartWindowPolicy::performFirstLaunchBookkeeping(*odd, 1.0));
    EXPECT_FALSE(odd->boolForKey("filawaaeai"));
    ShellAnalytics::sink() = nullptr;
}

TEST(EmailOutbox, RefusesWhatIsNoAddressAndKeepsWhatCannotBeSent) {
    for (const char* bad : {"", "plain", "a@b", "a b@c.de", "@c.de", "a@@c.de", "a@c.de.", "a@.de"}) {
        EXPECT_FALSE(EmailOutbox::isValidAddress(bad)) << bad;
    }
    EXPECT_TRUE(EmailOutbox::isValidAddress("first.last+tag@example.co.uk"));

    const auto file = scratch("outbox") / "email.json";
    EmailOutbox outbox(file);
    EXPECT_THROW(outbox.enqueue("not an address"), Error);
    EXPECT_EQ(outbox.pendingCount(), 0u);
    outbox.enqueue("  someone@example.com \n");
    EXPECT_EQ(outbox.pendingCount(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // No sender on this system: the flush says so and the address stays queued.
    try {
        outbox.flush();
        ADD_FAILURE() << "a flush without a sender reported success";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), EmailOutbox::notAvailableMessage);
    }
    EXPECT_EQ(outbox.pendingCount(), 1u);

    std::vector<std::string> sent;
    EmailOutbox working(file, [&](const nlohmann::json& item) { sent.push_back(item.at("email").get<std::string>()); });
    working.enqueue("other@example.com");
    working.flush();
    EXPECT_EQ(sent, (std::vector<std::string>{"someone@example.com", "other@example.com"}));
    EXPECT_EQ(working.pendingCount(), 0u);
}

class FirstWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& defaults = UserDefaults::standard();
        for (const char* key : {"firstLaunch", "filawaaeai", "filawaafnein", "filawaacast", "emgvn"}) defaults.removeObject(key);
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
    }
    void TearDown() override {
        closeAllDocuments();
        delegate.reset();
        drain();
    }
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(FirstWindowTest, NewUserSeesTheEmailRequestThenTheStartWindowAndNeverAnEmptyDocument) {
    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(delegate->applicationShouldOpenUntitledFile());
    EXPECT_TRUE(DocumentController::shared().documents().empty());
    ASSERT_TRUE(delegate->emailAskerWindowController());
    EXPECT_FALSE(delegate->splashWindowController());
    EmailAskerWindow* asker = delegate->emailAskerWindowController();
    EXPECT_TRUE(asker->isVisible());

    // Asking again while it is up only brings it forward.
    delegate->showEmailAsker();
    EXPECT_EQ(delegate->emailAskerWindowController(), asker);

    asker->emailField()->setText("nope");
    asker->continueButton()->click();
    EXPECT_TRUE(asker->isVisible());
    EXPECT_FALSE(asker->statusLabel()->text().isEmpty());
    EXPECT_FALSE(UserDefaults::standard().stringForKey("emgvn"));

    asker->emailField()->setText(" new.user@example.com ");
    asker->continueButton()->click();
    EXPECT_EQ(UserDefaults::standard().stringForKey("emgvn"), "new.user@example.com");
    // Nothing can be sent here, and the window says so instead of claiming success, in full.
    EXPECT_TRUE(asker->statusLabel()->text().contains("not been sent"));
    drain();
    QLabel* status = asker->statusLabel();
    EXPECT_GE(status->height(), status->heightForWidth(status->width())) << status->text().toStdString();
    EXPECT_LE(status->geometry().bottom(), asker->height());
    EXPECT_TRUE(asker->isVisible());
    asker->continueButton()->click();
    drain();
    ASSERT_TRUE(delegate->splashWindowController());
    EXPECT_TRUE(delegate->splashWindowController()->isVisible());
    EXPECT_TRUE(DocumentController::shared().documents().empty());
    EXPECT_FALSE(delegate->shouldAskForEmail());
}

TEST_F(FirstWindowTest, FinishingTheOnboardingWithADocumentOpenOnlyClosesIt) {
    delegate->applicationDidFinishLaunching();
    auto document = DocumentController::shared().openUntitledDocument(true);
    ASSERT_TRUE(document);
    delegate->showEmailAsker();
    EmailAskerWindow* asker = delegate->emailAskerWindowController();
    ASSERT_TRUE(asker);
    asker->emailField()->setText("open.document@example.com");
    asker->continueButton()->click();
    drain();
    asker->continueButton()->click();  // past the note that nothing could be sent
    drain();
    EXPECT_FALSE(asker->isVisible());
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u) << "no document opens";
    EXPECT_FALSE(delegate->splashWindowController()) << "and no start window is shown";
}

TEST_F(FirstWindowTest, NewDocumentCommandShowsOneStartWindowWhoseButtonMakesTheDocument) {
    UserDefaults::standard().setDouble("firstLaunch", 10.0);
    delegate->newDocument();
    StartWindow* start = delegate->splashWindowController();
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(DocumentController::shared().documents().empty());
    delegate->openSplash();
    EXPECT_EQ(delegate->splashWindowController(), start);
    EXPECT_FALSE(delegate->emailAskerWindowController());

    auto* button = start->findChild<QPushButton*>("newDocumentButton");
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);
    EXPECT_FALSE(start->isVisible());
}

TEST_F(FirstWindowTest, StartWindowListsRecentDocumentsAndOpensThem) {
    const auto file = scratch("Recent Scene.pivora");
    auto document = Document::make();
    document->writeToURL(file.string(), Document::documentTypeName);
    DocumentController::shared().noteNewRecentDocumentURL(file.string());
    delegate->showStartWindow();
    QListWidget* recents = delegate->splashWindowController()->recentsList();
    ASSERT_GE(recents->count(), 1);
    EXPECT_EQ(recents->item(0)->text(), "Recent Scene");
    emit recents->itemActivated(recents->item(0));
    ASSERT_EQ(DocumentController::shared().documents().size(), 1u);
    EXPECT_EQ(DocumentController::shared().documents().front()->fileURL(), file.string());
}

TEST_F(FirstWindowTest, EverydayLaunchShowsTheStartWindowWithoutLoadingMediaCodecOrRayTracingLibraries) {
    const auto deferred = deferredLibraries();
    if (deferred.empty()) GTEST_SKIP() << "this build links every library at start-up";
    UserDefaults::standard().setDouble("firstLaunch", 10.0);
    UserDefaults::standard().setBool("filawaaeai", true);
    UserDefaults::standard().setString("emgvn", "a@b.co");
    ASSERT_TRUE(delegate->applicationWillFinishLaunching(0));
    delegate->applicationDidFinishLaunching();
    delegate->openLaunchURLs({});
    drain();
    ASSERT_TRUE(delegate->splashWindowController());
    EXPECT_TRUE(delegate->splashWindowController()->isVisible());
    for (const auto& library : deferred) EXPECT_FALSE(isLibraryLoaded(library)) << library << " was loaded at start-up";
}

TEST_F(FirstWindowTest, AgentSetupLaunchShowsNeitherWindow) {
    delegate.reset();
    delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora", "--show-agent-setup"});
    EXPECT_FALSE(delegate->applicationShouldOpenUntitledFile());
    EXPECT_FALSE(delegate->splashWindowController());
    EXPECT_FALSE(delegate->emailAskerWindowController());
    EXPECT_TRUE(DocumentController::shared().documents().empty());
}

}  // namespace
}  // namespace pivora
