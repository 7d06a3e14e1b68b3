// The application delegate: the launch sequence, quitting, the routing of files and URLs handed to the
// application, the command socket, the menus, and the way application-level actions reach a document
// window. Exactly one exists, made by main() after the pre-launch handler let the application start.
// Main thread only, apart from the post-launch tasks on the launch queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <nlohmann/json_fwd.hpp>

class QAction;
class QMenuBar;
class QMenu;
class QWidget;

namespace pivora {

struct CLIStillJob;

class Document;
class DispatchQueue;
class PivoraCLICommandServer;
class PivoraState;
class SoftwareUpdater;
class UpdaterHelper;
class WindowController;
class StartWindow;
class SingleInstance;
class EmailAskerWindow;
class AboutWindow;
class NotificationObserverBag;
struct TemplateAnalyticsContext;

// What later areas install so that the application menu's actions reach them. An empty slot means
// the feature is not in this build; its menu item then says so instead of doing nothing.
struct ApplicationServices {
    // Presents the command palette over a window (or none) in a presentation (0 ordinary, 1 export).
    std::function<void(QWidget* over, int presentation, std::function<void()> onClose)> showCommandPalette;
    std::function<void(bool oneStep)> setCommandPaletteOneStep;
    std::function<void(const std::shared_ptr<PivoraState>& forDocument)> openPreferences;
    std::function<void()> installCLI;
    std::function<void()> showReleaseHighlights;
    std::function<void(QWidget* sourceWindow, const std::shared_ptr<PivoraState>& state, const std::string& email)>
        reportProblem;
    // Copies a template file into the user's template library.
    std::function<void(const std::string& file)> addToTemplateLibrary;
    static ApplicationServices& shared();
};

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
    // The end of the launch: opens the launch's files and links, and shows the start window (or the
    // e-mail request) when nothing came up, so that a launch never leaves Pivora running unseen.
    void openLaunchURLs(const std::vector<std::string>& urls);
    // Offers the newest autosaved version of each document that a previous run left unsaved: restored
    // into an edited document, or discarded; either way the autosaves go.
    void offerAutosaveRecovery();
    // Makes this process the running instance; later launches' files are served here.
    bool serveHandOvers(SingleInstance& instance);

    std::shared_ptr<WindowController> frontWindowController() const;
    std::shared_ptr<WindowController> ensureFrontWindowController();
    void openUntitledDocument();
    std::shared_ptr<Document> openDocument(const std::shared_ptr<PivoraState>& state,
                                           const std::optional<std::string>& templateURL);
    // Opens a document file in a window, or reports why it cannot.
    std::shared_ptr<Document> openDocumentFile(const std::string& path);

    // ---- first window ----
    // The system's question at launch (no file handed) and on reopening without a window: never an
    // untitled document; the start window or the e-mail request comes up instead.
    bool applicationShouldOpenUntitledFile();
    // A later launch with nothing to open: the front document window, else the first window.
    void applicationShouldHandleReopen();
    bool shouldAskForEmail() const;
    // Leads from a finished onboarding into the application: nothing more with a document open,
    // else the first-window decision (which never opens an empty document).
    void enterApplication();
    void showEmailAsker();
    void showStartWindow();
    void hideStartWindow();
    StartWindow* splashWindowController() const;
    EmailAskerWindow* emailAskerWindowController() const;
    AboutWindow* aboutWindow() const;

    // Opens a template file through the opening window and reports it under event once ready.
    std::shared_ptr<Document> openTemplate(const std::string& path, const std::string& event,
                                           bool addToLibrary = true);
    // The same with the template's own analytics context (the automation and bridge routes).
    std::shared_ptr<Document> openTemplate(const std::string& path, const TemplateAnalyticsContext& context,
                                           const std::string& event, bool addToLibrary);

    // ---- application menu actions ----
    void showCommandPalette(QAction* sender);
    void showCommandPalette(QWidget* over, std::function<void()> onClose);
    void changeCommandPaletteMode(QAction* sender);
    bool commandPaletteIsOneStep() const { return commandPaletteOneStep_; }
    void openSplash() { showStartWindow(); }
    void helpMenuItemPressed();
    void tutorialsPressed();
    void myAccountPressed();
    void installFigmaPlugin();
    void giveFeedback();
    void reportProblem();
    void openPreferences();
    void installCLI();
    void showReleaseHighlights();
    void manageTemplatesClicked();
    void loadTemplate();
    void openTemplateFromMenu(QAction* sender);
    void resetDimissInfos();
    void copy();
    UpdaterHelper* updaterHelper() const { return updaterHelper_.get(); }
    SoftwareUpdater* updater() const { return updater_.get(); }

    // Menu commands.
    // Brings up the start window: Pivora never makes an empty document from the menu.
    void newDocument();
    void showOpenPanel();
    // Saves to the document's file, or asks for one first (always with saveAs); done, when given, learns
    // whether the document was saved.
    void saveDocument(const std::shared_ptr<Document>& document, bool saveAs,
                      std::function<void(bool saved)> done = nullptr);
    // The save panel: the file the save will write (its extension already the document's), once the
    // user agreed to replace it when it exists; none when cancelled.
    std::optional<std::string> askForSaveLocation(const std::shared_ptr<Document>& document, QWidget* parent);
    void revertDocument(const std::shared_ptr<Document>& document);
    void closeDocument(const std::shared_ptr<Document>& document);
    void showAbout();
    // The update item's action: answers why no check can run here.
    void checkForUpdates();

    // The command socket's handlers.
    nlohmann::json agentBootstrapStatus(bool setup);
    void handleCLIJobFile(const std::string& path);
    // Runs the job a "pivora:" link names; false when the link was refused or no job started.
    bool handleCLIURL(const std::string& url);
    PivoraCLICommandServer* commandServer() const { return cliCommandServer_.get(); }

    // The menu bar of a document window; every item is disabled while its document opens.
    QMenuBar* makeMenuBar(const std::shared_ptr<WindowController>& controller);
    static void fillToolbarMenu(QMenu* menu, int button, const std::weak_ptr<WindowController>& controller);
    void rebuildTemplatesMenus();

private:
    // Installs the alert that asks whether the movie should grow to a longer first screen video.
    static void installDurationOfferPresenter();
    void startCommandServer();
    void schedulePostLaunchTasks();
    void alert(const QString& text, QWidget* parent = nullptr);
    void alertAndWait(const QString& text);
    void notAvailable(const QString& feature);
    QWidget* frontWindow() const;
    void writeDecodeFailureStatus(const std::string& message, const std::string& jobPath);
    // A render job with a PNG output: opens the project, waits for its scene and writes the still.
    void runCLIStillJob(const CLIStillJob& job);
    void rebuildRecentMenus();

    std::vector<std::string> arguments_;
    std::shared_ptr<DispatchQueue> launchQueue_;
    bool isFirstLaunch_ = false;
    std::unique_ptr<PivoraCLICommandServer> cliCommandServer_;
    std::unique_ptr<SoftwareUpdater> updater_;
    std::unique_ptr<UpdaterHelper> updaterHelper_;
    std::vector<QPointer<QMenu>> recentMenus_;
    std::vector<QPointer<QMenu>> templatesMenus_;
    QPointer<StartWindow> splashWindowController_;
    QPointer<EmailAskerWindow> emailAskerWindowController_;
    QPointer<AboutWindow> aboutWindow_;
    bool commandPaletteOneStep_ = false;
    int jobsStartedByLinks_ = 0;
    std::unique_ptr<NotificationObserverBag> applicationObservers_;
};

}  // namespace pivora
