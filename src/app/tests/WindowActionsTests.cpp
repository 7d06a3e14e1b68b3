// The document window's help and survey links, its copy-for-pasting action and the assistant
// segment's badge, which follows the agent connection, in a window made by the start-up wiring.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "app/tests/WindowTestSupport.h"
#include "state/neighbours/AgentConnection.h"
#include "ui/shell/ApplicationMenu.h"
#include "ui/shell/ShellAnalytics.h"
#include "ui/shell/SidebarColumn.h"

namespace pivora {
namespace {

class WindowActions : public testing::AppWindowTest {
protected:
    void SetUp() override {
        AppWindowTest::SetUp();
        WebLink::opener() = [this](const std::string& url) { opened.push_back(url); };
    }
    void TearDown() override {
        WebLink::opener() = nullptr;
        auto& agent = PivoraAgentConnection::shared();
        agent.enabled.set(false);
        agent.clientName.set(std::nullopt);
        agent.connectionError.set(std::nullopt);
        AppWindowTest::TearDown();
    }
    std::vector<std::string> opened;
};

TEST_F(WindowActions, HelpSurveyCopyToPasteAndTheAgentBadge) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = testing::windowOf(document);

    // The toolbar's links open the maker's help page (campaign "o") and its survey page.
    window->window()->findChild<QAction*>("helpButton")->trigger();
    window->window()->findChild<QAction*>("surveyButton")->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], WebLink::url(WebLink::Landing::help, "o"));
    EXPECT_EQ(opened[1], WebLink::baseURL() + "/survey");

    // Copy to paste renders the canvas onto the clipboard and counts the copy.
    std::vector<std::string> events;
    auto oldSink = ShellAnalytics::sink();
    ShellAnalytics::sink() = [&](const std::string& event, const nlohmann::json&) { events.push_back(event); };
    QGuiApplication::clipboard()->clear();
    window->copyToPaste();
    ASSERT_TRUE(testing::runUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
    EXPECT_NE(std::find(events.begin(), events.end(), "copy_to_paste"), events.end());
    ShellAnalytics::sink() = oldSink;

    // The badge shows while an agent is connected without error, and goes with the connection.
    auto* sidebar = window->inspectorSidebar();
    ASSERT_TRUE(sidebar);
    EXPECT_FALSE(sidebar->showsAgentBadge());
    auto& agent = PivoraAgentConnection::shared();
    agent.enabled.set(true);
    testing::drainMainQueue();
    EXPECT_FALSE(sidebar->showsAgentBadge()) << "on, but no client yet";
    agent.clientName.set(std::string("Agent"));
    ASSERT_TRUE(testing::runUntil([&] { return sidebar->showsAgentBadge(); }));
    agent.connectionError.set(std::string("The port is taken."));
    ASSERT_TRUE(testing::runUntil([&] { return !sidebar->showsAgentBadge(); }));
}

}  // namespace
}  // namespace pivora
