// The application delegate: the launch sequence, quitting, the routing of files and URLs handed to the
// application, the command socket, the menus, and the way application-level actions reach a document
// window. Exactly one exists, made by main() after the pre-launch handler let the application start.
// Main thread only, apart from the post-launch tasks on the launch queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <nlohmann/json_fwd.hpp>

class QMenuBar;
class QMenu;
class QWidget;

namespace pivora {

class Document;
class DispatchQueue;
class PivoraCLICommandServer;
class PivoraState;
class SoftwareUpdater;
class WindowController;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(std::vector<std::string> arguments);
    ~AppDelegate() override;
    static AppDelegate* current();

    bool isFirstLaunch() const { return isFirstLaunch_; }
    // Start-up, in the order the application runs them. heldModifiers are the raw modifier bits held
    // at launch (Shift 1<<17, Control 1<<18, Option 1<<19, Command 1<<20); a reset may end the launch,
    // in which case this answers false.
    bool applicationWillFinishLaunching(unsigned heldModifiers);
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // Files and URLs from the command line or from a later launch.
    void openURLs(const std::vector<std::string>& urls);

    std::shared_ptr<WindowController> frontWindowController() const;
    std::shared_ptr<WindowController> ensureFrontWindowController();
    void openUntitledDocument();
    std::shared_ptr<Document> openDocument(const std::shared_ptr<PivoraState>& state,
                                           const std::optional<std::string>& templateURL);
    // Opens a document file in a window, or reports why it cannot.
    std::shared_ptr<Document> openDocumentFile(const std::string& path);

    // Menu commands.
    void newDocument();
    void showOpenPanel();
    void saveDocument(const std::shared_ptr<Document>& document, bool saveAs);
    void revertDocument(const std::shared_ptr<Document>& document);
    void closeDocument(const std::shared_ptr<Document>& document);
    void showAbout();
    void checkForUpdates();

    // The command socket's handlers.
    nlohmann::json agentBootstrapStatus(bool setup);
    void handleCLIJobFile(const std::string& path);
    void handleCLIURL(const std::string& url);
    PivoraCLICommandServer* commandServer() const { return cliCommandServer_.get(); }

    // The menu bar of a document window; every item is disabled while its document opens.
    QMenuBar* makeMenuBar(const std::shared_ptr<WindowController>& controller);
    static void fillToolbarMenu(QMenu* menu, int button, const std::weak_ptr<WindowController>& controller);

private:
    void startCommandServer();
    void schedulePostLaunchTasks();
    void firstLaunchBookkeeping();
    void alert(const QString& text, QWidget* parent = nullptr);
    void writeDecodeFailureStatus(const std::string& message, const std::string& jobPath);
    void rebuildRecentMenus();

    std::vector<std::string> arguments_;
    std::shared_ptr<DispatchQueue> launchQueue_;
    bool isFirstLaunch_ = false;
    std::unique_ptr<PivoraCLICommandServer> cliCommandServer_;
    std::unique_ptr<SoftwareUpdater> updater_;
    std::vector<QPointer<QMenu>> recentMenus_;
};

}  // namespace pivora
