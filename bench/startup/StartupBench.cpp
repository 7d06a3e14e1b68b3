// Time from starting a process to its first top-level window being mapped, for the application and
// for a plain Qt main window, in the same run. Needs an X display without a window manager (run it
// under Xvfb: `Xvfb :91 & DISPLAY=:91 bench_startup`). Each program gets its own home and XDG folders;
// one launch before timing does what a first start does once, so the timed launches are everyday
// ones. Each launch has a fresh runtime folder, so no launch finds another instance. The name of the
// first window is the benchmark's label.
#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Launch {
    double seconds = -1;  // negative when no window appeared within 20 s
    std::string windowName;
};

// Launches `program` with `home` as its home and returns the time until a top-level window of any
// process is mapped (the display is otherwise idle).
Launch launchUntilFirstWindow(Display* display, const char* program, const fs::path& home) {
    Launch launch;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    std::error_code ignored;
    fs::remove_all(home / "runtime", ignored);
    for (const char* name : {"config", "data", "cache", "runtime"}) fs::create_directories(home / name);
    fs::permissions(home / "runtime", fs::perms::owner_all);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) && entry.rfind("XDG_", 0)) variables.push_back(entry);
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    variables.push_back("XDG_DATA_HOME=" + (home / "data").string());
    variables.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    variables.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data());
    if (spawnError) fprintf(stderr, "could not start %s: %s\n", program, strerror(spawnError));
    if (spawnError == 0) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        while (launch.seconds < 0) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != MapNotify || event.xmap.override_redirect || launch.seconds >= 0) continue;
                launch.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                char* name = nullptr;
                if (XFetchName(display, event.xmap.window, &name) && name) {
                    launch.windowName = name;
                    XFree(name);
                }
            }
            if (launch.seconds >= 0 || std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) break;
            poll(&fd, 1, 100);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return launch;
}

void run(benchmark::State& state, const char* program) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display: run under Xvfb");
        return;
    }
    // One connection for the whole run: a server left without clients between launches resets and
    // refuses connections for a moment.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("could not open the display");
        return;
    }
    char pattern[] = "/tmp/pivora-startup-XXXXXX";
    const fs::path home = mkdtemp(pattern);
    launchUntilFirstWindow(display, program, home);  // the first start's one-time work
    Launch launch;
    for (auto _ : state) {
        launch = launchUntilFirstWindow(display, program, home);
        if (launch.seconds < 0) {
            state.SkipWithError("no window appeared");
            break;
        }
        state.SetIterationTime(launch.seconds);
    }
    state.SetLabel(launch.windowName);
    XCloseDisplay(display);
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

void BM_PlainQtWindow(benchmark::State& state) { run(state, PLAIN_WINDOW_PATH); }
void BM_Pivora(benchmark::State& state) { run(state, PIVORA_APP_PATH); }

BENCHMARK(BM_PlainQtWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pivora)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQtWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pivora)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
