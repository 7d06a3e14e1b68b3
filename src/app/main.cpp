// The pivora executable: "--help", "--version" and the pre-launch flags answer without a window;
// otherwise a second launch hands its files and URLs to the running Pivora and exits, and the first one
// starts the application.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>

#include "app/AppDelegate.h"
#include "app/LaunchArguments.h"
#include "app/PivoraAgentBootstrap.h"
#include "app/SingleInstance.h"

namespace {

unsigned rawModifierBits(Qt::KeyboardModifiers modifiers) {
    // Command maps to Ctrl, Option to Alt, Control to Meta.
    unsigned bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= 1u << 17;
    if (modifiers & Qt::MetaModifier) bits |= 1u << 18;
    if (modifiers & Qt::AltModifier) bits |= 1u << 19;
    if (modifiers & Qt::ControlModifier) bits |= 1u << 20;
    return bits;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    if (auto usage = pivora::launchUsage(arguments)) {
        std::fputs(usage->c_str(), stdout);
        return 0;
    }
    for (const auto& argument : arguments) {
        if (argument == "--version") {
            std::printf("Pivora %s\n", PIVORA_VERSION);
            return 0;
        }
    }
    std::string status;
    if (auto exitCode = pivora::PivoraAgentBootstrap::handleLaunchArguments(arguments, status)) {
        std::printf("%s\n", status.c_str());
        return *exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Pivora");
    QApplication::setApplicationVersion(PIVORA_VERSION);
    QApplication::setOrganizationName("Pivora");
    QGuiApplication::setDesktopFileName("pivora");

    // Files and URLs are the arguments that are not flags; relative paths are made absolute here,
    // because the running instance they may go to works from another folder.
    std::error_code noFolder;
    const std::vector<std::string> urls = pivora::launchURLs(arguments, std::filesystem::current_path(noFolder).string());

    std::unique_ptr<pivora::SingleInstance> instance;
    try {
        instance = std::make_unique<pivora::SingleInstance>(pivora::SingleInstance::defaultServerPath());
        switch (instance->handOverToRunningInstance(urls)) {
        case pivora::SingleInstance::HandOver::handedOver: return 0;
        case pivora::SingleInstance::HandOver::noAnswer:
            std::fprintf(stderr, "pivora: Pivora is already running but did not answer. Try again in a moment.\n");
            return 1;
        case pivora::SingleInstance::HandOver::noInstance: break;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pivora: running without the single-instance socket: %s\n", error.what());
        instance.reset();
    }

    pivora::AppDelegate delegate(arguments);
    if (instance) delegate.serveHandOvers(*instance);
    if (!delegate.applicationWillFinishLaunching(rawModifierBits(QGuiApplication::queryKeyboardModifiers()))) return 0;
    delegate.applicationDidFinishLaunching();
    delegate.openLaunchURLs(urls);

    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    // A launch that only ran a job has no window; it keeps running for the command socket.
    QApplication::setQuitOnLastWindowClosed(true);
    return app.exec();
}
