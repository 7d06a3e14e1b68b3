// The pivora executable: the pre-launch flags answer without a window; otherwise a second launch hands
// its files and URLs to the running Pivora and exits, and the first one starts the application.
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>

#include "app/AppDelegate.h"
#include "app/PivoraAgentBootstrap.h"
#include "app/SingleInstance.h"
#include "app/WindowController.h"
#include "document/DocumentController.h"
#include "platform/foundation/DispatchQueue.h"
#include "ui/shell/StartWindowPolicy.h"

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

    // Files and URLs are the arguments that are not flags.
    std::vector<std::string> urls;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].rfind("--", 0) != 0) urls.push_back(arguments[i]);
    }

    std::unique_ptr<pivora::SingleInstance> instance;
    try {
        instance = std::make_unique<pivora::SingleInstance>(pivora::SingleInstance::defaultServerPath());
        if (instance->handOverToRunningInstance(urls)) return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pivora: running without the single-instance socket: %s\n", error.what());
        instance.reset();
    }

    pivora::AppDelegate delegate(arguments);
    if (instance) {
        instance->listen([&delegate](const std::vector<std::string>& handed) {
            if (handed.empty()) {
                delegate.applicationShouldHandleReopen();
                return;
            }
            delegate.openURLs(handed);
        });
    }
    if (!delegate.applicationWillFinishLaunching(rawModifierBits(QGuiApplication::queryKeyboardModifiers()))) return 0;
    delegate.applicationDidFinishLaunching();
    if (!urls.empty()) delegate.openURLs(urls);
    // Pivora never opens an empty document by itself: a launch without files or URLs shows the start
    // window (or, for a new user, the e-mail request) instead.
    if (pivora::StartWindowPolicy::launchAsksAboutUntitledDocument(urls, pivora::DocumentController::shared().documents().size())) {
        delegate.applicationShouldOpenUntitledFile();
    }

    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    // A launch that only ran a job has no window; it keeps running for the command socket.
    QApplication::setQuitOnLastWindowClosed(true);
    return app.exec();
}
