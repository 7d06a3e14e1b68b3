// The application menu's items and actions: the command palette items, the help and feedback links,
// the Templates submenu, dismissed hints and the update item.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/AppDelegate.h"
#include "app/SoftwareUpdater.h"
#include "app/WindowController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/ApplicationMenu.h"
#include "ui/shell/ShellAnalytics.h"

namespace pivora {
namespace {

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QMenu* menuTitled(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions()) {
        if (action->text() == title) return action->menu();
    }
    return nullptr;
}

QStringList titles(QMenu* menu) {
    QStringList result;
    for (QAction* action : menu->actions()) result << (action->isSeparator() ? QString("—") : action->text());
    return result;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
        document = DocumentController::shared().openUntitledDocument(true);
        controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
        ASSERT_TRUE(controller);
        bar = controller->window()->menuBar();
        WebLink::opener() = [this](const std::string& url) { opened.push_back(url); };
        ShellAnalytics::sink() = [this](const std::string& event, const nlohmann::json& properties) {
            tracked.emplace_back(event, properties);
        };
    }
    void TearDown() override {
        ShellAnalytics::sink() = nullptr;
        WebLink::opener() = nullptr;
        ApplicationServices::shared() = {};
        if (!document->isClosing()) document->close();
        drain();
    }
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<Document> document;
    std::shared_ptr<WindowController> controller;
    QMenuBar* bar = nullptr;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, nlohmann::json>> tracked;
};

TEST_F(MenuTest, WindowMenuStartsWithTheCommandPaletteItems) {
    QMenu* window = menuTitled(bar, "Window");
    ASSERT_TRUE(window);
    const auto items = window->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Show Commands…");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence("Ctrl+K"));
    ASSERT_TRUE(items[1]->menu());
    EXPECT_EQ(items[1]->text(), "Command Palette Mode");
    EXPECT_EQ(items[1]->menu()->title(), "Command Palette Mode");
    EXPECT_TRUE(items[2]->isSeparator());
    const auto modes = items[1]->menu()->actions();
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(modes[0]->text(), "Two-step");
    EXPECT_EQ(modes[1]->text(), "One-step");
    EXPECT_TRUE(modes[0]->isChecked());
    EXPECT_FALSE(modes[1]->isChecked());

    // A menu bar without a "Window" menu gets nothing.
    QMenuBar other;
    other.addMenu("Windows");
    EXPECT_FALSE(ApplicationMenu::addCommandPaletteItems(&other, nullptr, nullptr));
}

TEST_F(MenuTest, ChoosingOneStepSwitchesTheCheckMarkAndThePalette) {
    std::vector<bool> modes;
    ApplicationServices::shared().setCommandPaletteOneStep = [&](bool oneStep) { modes.push_back(oneStep); };
    QMenu* modeMenu = bar->findChild<QMenu*>("commandPaletteModeMenu");
    ASSERT_TRUE(modeMenu);
    QAction* twoStep = modeMenu->actions()[0];
    QAction* oneStep = modeMenu->actions()[1];
    oneStep->trigger();
    EXPECT_TRUE(oneStep->isChecked());
    EXPECT_FALSE(twoStep->isChecked());
    EXPECT_TRUE(delegate->commandPaletteIsOneStep());
    oneStep->trigger();
    EXPECT_TRUE(oneStep->isChecked());
    EXPECT_FALSE(twoStep->isChecked());
    EXPECT_EQ(modes, (std::vector<bool>{true, true}));
    twoStep->trigger();
    EXPECT_TRUE(twoStep->isChecked());
    EXPECT_FALSE(oneStep->isChecked());
    EXPECT_FALSE(delegate->commandPaletteIsOneStep());
}

TEST_F(MenuTest, HelpMenuHoldsTheApplicationItemsEnabled) {
    QMenu* help = menuTitled(bar, "Help");
    ASSERT_TRUE(help);
    EXPECT_EQ(titles(help), (QStringList{"Pivora Help", "Tutorials", "What's New", "My Account", "Install Figma Plugin", "—",
                                         "Give Feedback", "Report a Problem…", "Show Dismissed Hints Again", "—",
                                         "Check for Updates…", "About Pivora"}));
    emit help->aboutToShow();
    for (QAction* action : help->actions()) EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    QMenu* file = menuTitled(bar, "File");
    ASSERT_TRUE(file);
    EXPECT_TRUE(titles(file).contains("Templates"));
    EXPECT_TRUE(titles(file).contains("Settings…"));
}

TEST_F(MenuTest, LinksCarryTheirCampaignAndAnalytics) {
    delegate->helpMenuItemPressed();
    delegate->tutorialsPressed();
    delegate->myAccountPressed();
    delegate->installFigmaPlugin();
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], WebLink::url(WebLink::Landing::help, "tm"));
    EXPECT_EQ(opened[1], WebLink::url(WebLink::Landing::help, "tm"));
    EXPECT_EQ(opened[2], WebLink::url(WebLink::Landing::account, "tm"));
    EXPECT_EQ(opened[3], WebLink::url(WebLink::Landing::figma, "tm"));
    EXPECT_NE(opened[0].find("/help?"), std::string::npos);
    EXPECT_NE(opened[0].find("tm"), std::string::npos);
    ASSERT_EQ(tracked.size(), 3u);
    EXPECT_EQ(tracked[0].first, "open_help");
    EXPECT_EQ(tracked[1].first, "open_tutorials");
    EXPECT_EQ(tracked[2].first, "open_tutorials");
    for (const auto& [event, properties] : tracked) EXPECT_EQ(properties, (nlohmann::json{{"location", "window_menu"}}));
}

TEST(FeedbackLink, CarriesVersionsAndOnlyAGivenAddressSafelyEncoded) {
    struct Case {
        const char* name;
        std::string email;
        std::string expected;
    };
    const std::string base = "https://pivora.app/feedback?pivora_version=1.2%20%2834%29&macos_version=12.0.0";
    const Case cases[] = {
        {"no address", "", base},
        {"blank address", "  \n", base},
        {"plain address", " me@example.com ", base + "&email=me%40example.com"},
        {"plus in the address", "me+news@example.com", base + "&email=me%2Bnews%40example.com"},
        {"address trying to add items", "me@example.com&admin=1", base + "&email=me%40example.com%26admin%3D1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationMenu::feedbackURL("https://pivora.app", "1.2", "34", "12.0.0", c.email), c.expected) << c.name;
    }
    EXPECT_EQ(ApplicationMenu::feedbackURL("", "1", "1", "1", ""), "");
}

TEST_F(MenuTest, GiveFeedbackOpensTheLinkWithTheStoredAddress) {
    UserDefaults::standard().setString("emgvn", "a+b@example.com");
    delegate->giveFeedback();
    UserDefaults::standard().removeObject("emgvn");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(WebLink::baseURL() + "/feedback?pivora_version=", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("&email=a%2Bb%40example.com"), std::string::npos) << opened[0];
}

TEST(TemplatesSubmenu, RebuildsOnceKeepingItsOwnItems) {
    QMenu submenu;
    submenu.addAction("Load Template…");
    std::vector<std::string> chosen;
    auto open = [&](const LibraryTemplate& t) { chosen.push_back(t.path); };
    ApplicationMenu::rebuildTemplatesSubmenu(&submenu, {{"Alpha", "/lib/Alpha.pivoratemplate"}, {"Beta", "/lib/Beta.pivoratemplate"}}, open);
    // A renamed template: the submenu shows the new name once, not twice.
    ApplicationMenu::rebuildTemplatesSubmenu(&submenu, {{"Alpha 2", "/lib/Alpha 2.pivoratemplate"}, {"Beta", "/lib/Beta.pivoratemplate"}}, open);
    drain();
    EXPECT_EQ(titles(&submenu), (QStringList{"Load Template…", "Beta", "Alpha 2"}));
    EXPECT_TRUE(ApplicationMenu::templateOf(submenu.actions()[0]).path.empty());
    submenu.actions()[2]->trigger();
    submenu.actions()[0]->trigger();
    EXPECT_EQ(chosen, std::vector<std::string>{"/lib/Alpha 2.pivoratemplate"});
}

TEST_F(MenuTest, DismissedHintsShowAgainAndCopyDoesNothing) {
    UserDefaults::standard().setObject("dsmsinfo", {{"gettingStartedSidebar", true}, {"explosionsMiniOOBE", true}});
    delegate->resetDimissInfos();
    EXPECT_EQ(UserDefaults::standard().object("dsmsinfo"),
              (nlohmann::json{{"gettingStartedSidebar", false}, {"explosionsMiniOOBE", false}}));
    const auto before = DocumentController::shared().documents().size();
    delegate->copy();
    EXPECT_EQ(DocumentController::shared().documents().size(), before);
}

TEST_F(MenuTest, UpdateItemIsOnAndAnswersThatUpdatesAreNotAvailable) {
    auto* item = bar->findChild<QAction*>("checkForUpdatesMenuItem");
    ASSERT_TRUE(item);
    emit menuTitled(bar, "Help")->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
    try {
        delegate->updater()->checkForUpdates();
        ADD_FAILURE() << "an update check reported success";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Software updates are not available on this system.");
    }
    EXPECT_NO_THROW(delegate->checkForUpdates());
}

TEST_F(MenuTest, FeaturesNotInThisBuildAreReachedThroughTheirServices) {
    int preferences = 0, installs = 0, highlights = 0;
    ApplicationServices::shared().openPreferences = [&](const std::shared_ptr<PivoraState>& state) {
        ++preferences;
        EXPECT_EQ(state, document->shared()->pivoraState());
    };
    ApplicationServices::shared().installCLI = [&] { ++installs; };
    ApplicationServices::shared().showReleaseHighlights = [&] { ++highlights; };
    delegate->openPreferences();
    delegate->installCLI();
    delegate->showReleaseHighlights();
    EXPECT_EQ(preferences, 1);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(highlights, 1);
}

TEST_F(MenuTest, AboutWindowShowsNameVersionAndTheSystemLine) {
    delegate->showAbout();
    AboutWindow* about = delegate->aboutWindow();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->size(), QSize(500, 340));
    EXPECT_EQ(about->versionLabel()->text(), QString::fromStdString("Version " + QCoreApplication::applicationVersion().toStdString()));
    EXPECT_EQ(about->systemLabel()->text().toStdString(), AboutWindow::currentSystemLine());
    delegate->showAbout();
    EXPECT_EQ(delegate->aboutWindow(), about);
    about->helpButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], WebLink::url(WebLink::Landing::help, "about"));
}

TEST(AboutWindowText, SystemLineJoinsItsPartsWithBareCommas) {
    struct Case {
        const char* name;
        std::string devices;
        std::string model;
        std::string expected;
    };
    const Case cases[] = {
        {"one graphics device", "llvmpipe", "Standard PC", "Debian GNU/Linux 12.0.0,llvmpipe,16Gb,8 cores,Standard PC"},
        {"two graphics devices", "Intel UHD, Radeon Pro", "X1", "Debian GNU/Linux 12.0.0,Intel UHD, Radeon Pro,16Gb,8 cores,X1"},
        // What is not known is left out instead of leaving empty parts behind.
        {"unknown model", "llvmpipe", "", "Debian GNU/Linux 12.0.0,llvmpipe,16Gb,8 cores"},
        {"no graphics device and no model", "", "", "Debian GNU/Linux 12.0.0,16Gb,8 cores"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AboutWindow::systemLine("Debian GNU/Linux", "12.0.0", c.devices, 16, 8, c.model), c.expected) << c.name;
    }
    EXPECT_EQ(AboutWindow::systemLine("Debian GNU/Linux", "", "", 0, 8, ""), "Debian GNU/Linux,8 cores");
    struct VersionCase {
        const char* pointRelease;
        const char* osRelease;
        const char* version;
    } versions[] = {
        {"12.11\n", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12.11"},
        {"trixie/sid\n", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"13\"\n", "13"},
        {"", "NAME=Fedora\nVERSION_ID=40\n", "40"},
        {"", "NAME=Arch\n", ""},
    };
    for (const auto& v : versions) {
        EXPECT_EQ(AboutWindow::distributionVersion(v.pointRelease, v.osRelease), v.version) << v.osRelease;
    }
    // This machine's line names no version it made up and has no empty parts.
    const std::string line = AboutWindow::currentSystemLine();
    EXPECT_EQ(line.find(",,"), std::string::npos) << line;
    EXPECT_NE(line.back(), ',') << line;
    EXPECT_EQ(AboutWindow::versionText(""), "Version ");
    EXPECT_EQ(AboutWindow::versionText("0.1.0"), "Version 0.1.0");
}

}  // namespace
}  // namespace pivora
