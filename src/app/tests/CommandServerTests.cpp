#include <filesystem>
#include <fstream>
#include <atomic>
#include <cstring>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/PivoraCLICommandServer.h"
#include "app/SingleInstance.h"
#include "platform/foundation/Locations.h"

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
        handed = other.handOverToRunningInstance({"/tmp/a.pivora", "pivora://open?job=/tmp/j.json"}) ==
                 SingleInstance::HandOver::handedOver;
    });
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    second.join();
    EXPECT_TRUE(handed);
    EXPECT_EQ(received, (std::vector<std::string>{"/tmp/a.pivora", "pivora://open?job=/tmp/j.json"}));

    SingleInstance nobody((socketFolder() / "nobody.sock").string());
    EXPECT_EQ(nobody.handOverToRunningInstance({}, 300), SingleInstance::HandOver::noInstance);
}

// Runs fn on its own thread while the main thread stays busy for busyMs, then serves the main queue
// until fn has finished.
template <class Fn>
void whileMainThreadIsBusy(int busyMs, Fn fn) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        fn();
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
}

TEST(SingleInstance, ABusyInstanceKeepsItsSocketAndIsWaitedFor) {
    const std::string path = (socketFolder() / "pivora-instance-busy.sock").string();
    SingleInstance first(path);
    std::vector<std::string> received;
    ASSERT_TRUE(first.listen([&](const std::vector<std::string>& urls) { received = urls; }));

    // The running instance's main thread is busy for longer than a launch waits to connect: the later
    // launch must neither take the socket over nor give up and become a second instance.
    SingleInstance::HandOver outcome = SingleInstance::HandOver::noInstance;
    bool secondListened = true;
    whileMainThreadIsBusy(1500, [&] {
        SingleInstance second(path);
        secondListened = second.listen([](const std::vector<std::string>&) {});
        outcome = second.handOverToRunningInstance({"/tmp/busy.pivora"}, 8000);
    });
    EXPECT_FALSE(secondListened);
    EXPECT_EQ(outcome, SingleInstance::HandOver::handedOver);
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(received, std::vector<std::string>{"/tmp/busy.pivora"});

    // A file that refuses connections is stale and is taken over.
    const std::string stale = (socketFolder() / "pivora-instance-stale.sock").string();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
        ::unlink(stale.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);  // bound, never listening: what a crashed instance leaves
    }
    SingleInstance heir(stale);
    EXPECT_EQ(heir.handOverToRunningInstance({}, 300), SingleInstance::HandOver::noInstance);
    EXPECT_TRUE(heir.listen([](const std::vector<std::string>&) {}));
}

TEST(SingleInstance, HandedFilesAreServedAfterTheSocketsWork) {
    const std::string path = (socketFolder() / "pivora-instance-nested.sock").string();
    SingleInstance first(path);
    int served = 0;
    // What a handed-over file may bring up: a window that runs its own event loop for a while, during
    // which the launch that handed the file over disconnects.
    ASSERT_TRUE(first.listen([&](const std::vector<std::string>&) {
        QEventLoop loop;
        QTimer::singleShot(600, &loop, &QEventLoop::quit);
        loop.exec();
        ++served;
    }));
    for (int round = 0; round < 2; ++round) {
        whileMainThreadIsBusy(0, [&] {
            SingleInstance other(path);
            EXPECT_EQ(other.handOverToRunningInstance({"/tmp/unreadable.pivora"}, 3000), SingleInstance::HandOver::handedOver);
        });
        QElapsedTimer timer;
        timer.start();
        while (served <= round && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(served, 2);
}

// Opens a connection to path without sending anything; -1 when it cannot.
int connectIdle(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed fd within timeoutMs (a read sees the end).
bool closedByServer(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(PivoraCLICommandServer, SlowAndIdleClientsNeitherStallNorExhaustTheServer) {
    const std::string path = (socketFolder() / "pivora-cli-slow.sock").string();
    PivoraCLICommandServer::Limits limits;
    limits.requestTimeout = std::chrono::milliseconds(1500);
    PivoraCLICommandServer server(path, nullptr, nullptr, limits);
    server.start();

    // A peer may hold only a few connections; those beyond the limit are closed at once.
    std::vector<int> idle;
    for (size_t i = 0; i < limits.maximumConnectionsPerPeer + 4; ++i) idle.push_back(connectIdle(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the request time
    size_t refused = 0;
    for (int fd : idle) refused += closedByServer(fd, 0) ? 1 : 0;
    EXPECT_EQ(refused, 4u);

    // One client trickles a byte at a time; another request is answered at once regardless.
    for (int fd : idle) ::close(fd);
    idle.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server sees them go
    const int slow = connectIdle(path);
    ASSERT_GE(slow, 0);
    ASSERT_EQ(::send(slow, "{", 1, MSG_NOSIGNAL), 1);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(talk(path, "{\"version\":1,\"action\":\"ping\"}\n"), "{\"ok\":true}\n");
    EXPECT_LT(timer.elapsed(), 1000);

    // The slow client is dropped once its time is up, not kept for ever.
    ASSERT_EQ(::send(slow, "\"", 1, MSG_NOSIGNAL), 1);
    EXPECT_TRUE(closedByServer(slow, int(limits.requestTimeout.count()) + 1500));
    ::close(slow);
}

TEST(PivoraCLICommandServer, ConnectionsBeyondTheTotalLimitAreClosed) {
    const std::string path = (socketFolder() / "pivora-cli-total.sock").string();
    // One peer stands in for many: its own limit is lifted so that the total one binds.
    PivoraCLICommandServer::Limits limits;
    limits.maximumConnections = 5;
    limits.maximumConnectionsPerPeer = 100;
    PivoraCLICommandServer server(path, nullptr, nullptr, limits);
    server.start();
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(connectIdle(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t refused = 0;
    for (int fd : idle) refused += closedByServer(fd, 0) ? 1 : 0;
    EXPECT_EQ(refused, 3u);
    for (int fd : idle) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server sees them go
    EXPECT_EQ(talk(path, "{\"version\":1,\"action\":\"ping\"}\n"), "{\"ok\":true}\n");
}

TEST(PivoraCLICommandServer, StoppingWhileAnAgentRequestWaitsForTheMainThread) {
    const std::string path = (socketFolder() / "pivora-cli-stop.sock").string();
    int answered = 0;
    PivoraCLICommandServer server(path, [&](bool) {
        ++answered;
        return nlohmann::json{{"state", "ready"}};
    }, nullptr);
    server.start();
    std::string reply;
    std::thread client([&] {
        const int fd = connectIdle(path);
        const std::string request = "{\"version\":1,\"action\":\"agent_status\"}\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[512];
        ssize_t count;
        while ((count = ::read(fd, buffer, sizeof(buffer))) > 0) reply.append(buffer, size_t(count));
        ::close(fd);
    });
    // The request now waits for the main thread, which stops the server instead of serving it. A server
    // that waited for the main thread here would never return from stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    server.stop();
    EXPECT_LT(timer.elapsed(), 2000);
    client.join();
    EXPECT_EQ(reply, "");
    // The agent's answer that was queued for the stopped server is dropped without running.
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0);

    // A running server answers agent requests once the main thread gets to them.
    server.start();
    EXPECT_EQ(talk(path, "{\"version\":1,\"action\":\"agent_status\"}\n"),
              "{\"agent\":{\"state\":\"ready\"},\"ok\":true}\n");
    EXPECT_EQ(answered, 1);
}

TEST(CommandSocketFolder, ARuntimeFolderOpenToOthersIsNotUsed) {
    const fs::path runtime = fs::temp_directory_path() / ("pivora-runtime-" + std::to_string(::getpid()));
    fs::create_directories(runtime);
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    struct Case {
        fs::perms mode;
        bool used;
    } cases[] = {{fs::perms::owner_all, true},
                 {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, false},
                 {fs::perms::all, false}};
    for (const auto& each : cases) {
        fs::permissions(runtime, each.mode);
        const fs::path folder = Locations::commandSocketDirectory();
        EXPECT_EQ(folder == runtime, each.used) << folder;
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    fs::remove_all(runtime);
}

}  // namespace
}  // namespace pivora
