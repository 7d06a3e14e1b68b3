#include <filesystem>
#include <fstream>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/PivoraCLICommandServer.h"
#include "app/SingleInstance.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

fs::path socketFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime ? fs::path(runtime) : fs::temp_directory_path();
}

// Sends one request line and returns the reply line, running the main queue while waiting.
std::string talk(const std::string& path, const std::string& request) {
    std::string reply;
    std::thread client([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            ::write(fd, request.data(), request.size());
            char buffer[4096];
            ssize_t count;
            while ((count = ::read(fd, buffer, sizeof(buffer))) > 0) reply.append(buffer, size_t(count));
        }
        ::close(fd);
    });
    QElapsedTimer timer;
    timer.start();
    while (reply.empty() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.join();
    return reply;
}

TEST(PivoraCLICommandServer, SocketNameFollowsTheBundlePath) {
    const auto a = PivoraCLICommandServer::socketURL("/opt/pivora", "/run/user/1");
    const auto b = PivoraCLICommandServer::socketURL("/opt/pivora/../pivora", "/run/user/1");
    EXPECT_EQ(fs::path(a).parent_path(), "/run/user/1");
    const std::string name = fs::path(a).filename().string();
    EXPECT_EQ(name.rfind("pivora-cli-", 0), 0u);
    EXPECT_EQ(name.size(), std::string("pivora-cli-").size() + 16 + std::string(".sock").size());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, PivoraCLICommandServer::socketURL("/opt/other", "/run/user/1"));
}

TEST(PivoraCLICommandServer, AnswersEveryRequestKind) {
    const fs::path job = socketFolder() / "job.json";
    std::ofstream(job) << "{}";
    std::vector<std::string> submitted;
    PivoraCLICommandServer server(
        "", [](bool setup) { return nlohmann::json{{"state", setup ? "setup" : "status"}}; },
        [&](const std::string& path) { submitted.push_back(path); });
    PivoraCLICommandServer bare("", nullptr, nullptr);
    struct Case {
        PivoraCLICommandServer* server;
        std::string request;
        bool ok;
        std::string error;
    };
    const std::vector<Case> cases = {
        {&server, R"({"version":1,"action":"ping"})", true, ""},
        {&server, R"({"version":2,"action":"ping"})", false, "Unsupported Pivora CLI wire version 2."},
        {&server, R"({"version":1,"action":"dance"})", false, "The data couldn't be read because it isn't in the correct format."},
        {&server, "", false, "Pivora CLI request was empty."},
        {&server, std::string(20000, ' '), false, "Pivora CLI request exceeds 16384 bytes."},
        {&server, R"({"version":1,"action":"submit"})", false, "A submit request needs an absolute job-file path."},
        {&server, R"({"version":1,"action":"submit","job":"rel/job.json"})", false, "A submit request needs an absolute job-file path."},
        {&server, R"({"version":1,"action":"submit","job":"/nope/../missing.json"})", false, "Pivora CLI job file does not exist: /missing.json"},
        {&server, R"({"version":1,"action":"submit","job":")" + job.string() + "\"}\n", true, ""},
        {&bare, R"({"version":1,"action":"agent_status"})", false, "Automatic agent setup is unavailable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 60));
        const auto reply = c.server->respond(c.request);
        EXPECT_EQ(reply["ok"], c.ok);
        if (c.ok) {
            EXPECT_FALSE(reply.contains("error"));
        } else {
            EXPECT_EQ(reply["error"], c.error);
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(submitted, std::vector<std::string>{job.string()});
    const auto agent = server.respond(R"({"version":1,"action":"agent_setup"})");
    EXPECT_EQ(agent["agent"]["state"], "setup");
}

TEST(PivoraCLICommandServer, ListensOwnerOnlyAndRefusesASecondServer) {
    const std::string path = (socketFolder() / "pivora-cli-test.sock").string();
    PivoraCLICommandServer server(path, nullptr, nullptr);
    server.start();
    ASSERT_TRUE(server.isListening());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(talk(path, "{\"version\":1,\"action\":\"ping\"}\n"), "{\"ok\":true}\n");

    PivoraCLICommandServer second(path, nullptr, nullptr);
    try {
        second.start();
        ADD_FAILURE() << "a second server started";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Another Pivora command server is already listening at " + path + ".");
    }
    server.stop();
    EXPECT_FALSE(fs::exists(path));

    // A stale socket file left behind is replaced.
    std::ofstream(path) << "";
    PivoraCLICommandServer third(path, nullptr, nullptr);
    EXPECT_NO_THROW(third.start());
    EXPECT_TRUE(third.isListening());

    PivoraCLICommandServer tooLong(std::string(120, 'x'), nullptr, nullptr);
    EXPECT_THROW(tooLong.start(), std::exception);
}

TEST(SingleInstance, SecondLaunchHandsItsFilesOver) {
    const std::string path = (socketFolder() / "pivora-instance-test.sock").string();
    SingleInstance first(path);
    std::vector<std::string> received;
    ASSERT_TRUE(first.listen([&](const std::vector<std::string>& urls) { received = urls; }));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    bool handed = false;
    std::thread second([&] {
        SingleInstance other(path);
        handed = other.handOverToRunningInstance({"/tmp/a.pivora", "pivora://open?job=/tmp/j.json"});
    });
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    second.join();
    EXPECT_TRUE(handed);
    EXPECT_EQ(received, (std::vector<std::string>{"/tmp/a.pivora", "pivora://open?job=/tmp/j.json"}));

    SingleInstance nobody((socketFolder() / "nobody.sock").string());
    EXPECT_FALSE(nobody.handOverToRunningInstance({}, 300));
}

}  // namespace
}  // namespace pivora
