#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"

#include "document/DocumentCodingSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/OpenURLRouting.h"
#include "app/CLIJobFiles.h"
#include "app/CLIStillJob.h"
#include "model/scene/SceneAssemblyProgress.h"
#include "ui/export/StillExport.h"
#include "app/PivoraCLICommandServer.h"
#include "app/SingleInstance.h"
#include "app/SoftwareUpdater.h"
#include "app/ToolbarDropdownItem.h"
#include "app/WindowController.h"
#include "document/AutosaveRecovery.h"
#include "document/CrashTrail.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/DocumentServices.h"
#include "ui/scene/SceneEditorHost.h"
#include "ui/export/CinemaStill.h"
#include "ui/export/MovieExport.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "scene/devices/InitialScreenVideoDuration.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/ApplicationMenu.h"
#include "ui/shell/OpeningWindow.h"
#include "ui/shell/ShellAnalytics.h"
#include "ui/shell/StartWindow.h"
#include "ui/shell/StartWindowPolicy.h"
#include "util/SystemInformation.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {
AppDelegate* gCurrent = nullptr;

constexpr unsigned kShift = 1u << 17, kControl = 1u << 18, kOption = 1u << 19, kCommand = 1u << 20;

void lifecycle(const std::string& category, const std::string& message,
               const nlohmann::json& attributes = nlohmann::json::object()) {
    CrashTrail::step(category, message, attributes);
}

double nowUnixSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string shortVersion() { return QCoreApplication::applicationVersion().toStdString(); }

std::optional<std::string> storedEmail() {
    auto email = UserDefaults::standard().stringForKey("emgvn");
    if (!email) return std::nullopt;
    const std::string trimmed = EmailOutbox::trimmed(*email);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

std::shared_ptr<WindowController> controllerOf(const std::shared_ptr<Document>& document) {
    if (!document) return nullptr;
    return std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
}
}  // namespace

AppDelegate* AppDelegate::current() { return gCurrent; }

AppDelegate::AppDelegate(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)),
      launchQueue_(DispatchQueue::makeSerial("app.vesko.pivora.launch")),
      updater_(std::make_unique<SoftwareUpdater>()),
      applicationObservers_(std::make_unique<NotificationObserverBag>()) {
    gCurrent = this;
    installMovieRenderers();
    installCinemaStillRenderer();
    updaterHelper_ = std::make_unique<UpdaterHelper>(updater_.get(), UserDefaults::standard());
    updaterHelper_->currentVersion = QCoreApplication::applicationVersion().toStdString();
    DocumentServiceHooks::shared().openDocumentWithState = [](const std::shared_ptr<PivoraState>& state) {
        return gCurrent ? gCurrent->openDocument(state, std::nullopt) : nullptr;
    };
    DocumentServiceHooks::shared().openTemplateFile = [](const std::string& file, const TemplateAnalyticsContext& context,
                                                          const std::string& event) {
        if (gCurrent) gCurrent->openTemplate(file, context, event, false);
    };
    DocumentOpeningWindowController::editorWindow() = [](const std::shared_ptr<DocumentWindowControllerBase>& editor) -> QMainWindow* {
        auto controller = std::dynamic_pointer_cast<WindowController>(editor);
        return controller ? controller->window() : nullptr;
    };
    isFirstLaunch_ = UserDefaults::standard().doubleForKey("firstLaunch") == 0;
    logDebug("appdelegate init");
    QPointer<AppDelegate> weakSelf = this;
    applicationObservers_->observe(NotificationCenter::defaultCenter(), "templates.store.ready", [weakSelf](const Notification&) {
        DispatchQueue::main().async([weakSelf] {
            if (weakSelf) weakSelf->rebuildTemplatesMenus();
        });
    });
    Document::windowControllerFactory() = [] {
        auto controller = std::make_shared<WindowController>();
        std::weak_ptr<WindowController> weak = controller;
        QObject::connect(controller.get(), &WindowController::closeRequested, controller.get(), [weak] {
            auto self = weak.lock();
            if (self && gCurrent) gCurrent->closeDocument(self->document.lock());
        });
        QObject::connect(controller.get(), &WindowController::message, controller.get(), [weak](const QString& text) {
            auto self = weak.lock();
            if (self && gCurrent) gCurrent->alert(text, self->window());
        });
        if (gCurrent) {
            controller->window()->setMenuBar(gCurrent->makeMenuBar(controller));
        }
        return controller;
    };
}

AppDelegate::~AppDelegate() {
    if (gCurrent == this) gCurrent = nullptr;
    Document::windowControllerFactory() = nullptr;
    DocumentOpeningWindowController::editorWindow() = nullptr;
    DocumentServiceHooks::shared().openDocumentWithState = nullptr;
    DocumentServiceHooks::shared().openTemplateFile = nullptr;
    applicationObservers_->removeAll();
    delete splashWindowController_.data();
    delete emailAskerWindowController_.data();
    delete aboutWindow_.data();
}

ApplicationServices& ApplicationServices::shared() {
    static ApplicationServices services;
    return services;
}

// Device screens ask whether the movie should grow to a longer first screen video; the question is
// an informational alert whose first button accepts.
void AppDelegate::installDurationOfferPresenter() {
    auto& presenter = durationOfferAlertPresenter();
    if (presenter) return;
    presenter = [](const DurationOfferAlert& offer) {
        QMessageBox box(QMessageBox::Information, QString(), QString::fromStdString(offer.messageText));
        box.setInformativeText(QString::fromStdString(offer.informativeText));
        QPushButton* accept = box.addButton(QString::fromStdString(offer.firstButton), QMessageBox::AcceptRole);
        box.addButton(QString::fromStdString(offer.secondButton), QMessageBox::RejectRole);
        box.setDefaultButton(accept);
        box.exec();
        return box.clickedButton() == accept;
    };
}

bool AppDelegate::applicationWillFinishLaunching(unsigned heldModifiers) {
    logDebug("ab: willfinish");
    lifecycle("app.launch", "app.will_finish_launching");
    installApplicationWiring();
    installDurationOfferPresenter();
    const bool agentSetup = std::find(arguments_.begin(), arguments_.end(), "--show-agent-setup") != arguments_.end();
    if (!agentSetup) {
        if (heldModifiers == (kCommand | kShift)) {
            DocumentController::shared().clearRecentDocuments();
            alertAndWait(QString("Recents cleared. Now %1").arg(DocumentController::shared().recentDocumentURLs().size()));
            return false;
        }
        if (heldModifiers == (kCommand | kOption | kControl | kShift)) {
            UserDefaults::standard().removePersistentDomain();
            alertAndWait("Pivora was reset");
        }
    }
    if (!isFirstLaunch_) isFirstLaunch_ = UserDefaults::standard().doubleForKey("firstLaunch") == 0;
    // The start window's destination: devices, quick start, templates, my templates or the store.
    const auto stored = UserDefaults::standard().object("sele");
    const bool valid = stored && stored->is_number_integer() &&
                       [&] {
                           const auto raw = stored->get<int64_t>();
                           return raw == 0 || raw == 1 || raw == 2 || raw == 3 || raw == 22;
                       }();
    if (!valid) UserDefaults::standard().setInteger("sele", isFirstLaunch_ ? 1 : 2);
    DocumentController::shared().setAutosavingDelay(10);
    return true;
}

void AppDelegate::applicationDidFinishLaunching() {
    logDebug("lc: applicationDidFinishLaunching");
    lifecycle("app.launch", "crash_reporter.configured", {{"started", true}});
    lifecycle("app.launch", "app.did_finish_launching");
    startCommandServer();
    // The update item's action goes through the updater; nothing to wire beyond the menus here.
    lifecycle("app.updater", "updater.menu_item_wired", {{"canCheck", updater_->canCheckForUpdates()}});
    StartWindowPolicy::performFirstLaunchBookkeeping(UserDefaults::standard(), nowUnixSeconds());
    if (UserDefaults::standard().boolForKey("agentMCPEnabled")) {
        logDebug("lc: agent connection is not available in this version");
    }
    UserDefaults::standard().setInteger("tola", UserDefaults::standard().integerForKey("tola") + 1);
    schedulePostLaunchTasks();
}


void AppDelegate::schedulePostLaunchTasks() {
    lifecycle("app.launch", "app.post_launch_scheduled", {{"delaySeconds", 20.0}});
    QPointer<AppDelegate> weak = this;
    launchQueue_->asyncAfter(20, [weak] {
        logDebug("launch: post-launch tasks starting now");
        DispatchQueue::main().async([weak] {
            if (!weak) return;
            lifecycle("app.launch", "app.post_launch_started");
            lifecycle("app.updater", "updater.start_background_check");
            weak->updater_->startUpdater();
            weak->updater_->checkForUpdatesInBackground();
        });
    });
}

void AppDelegate::applicationWillTerminate() {
    if (cliCommandServer_) cliCommandServer_->stop();
    cliCommandServer_.reset();
}

void AppDelegate::startCommandServer() {
    try {
        const std::string bundle = QCoreApplication::applicationDirPath().toStdString();
        const std::string path =
            PivoraCLICommandServer::socketURL(bundle, Locations::commandSocketDirectory().string());
        QPointer<AppDelegate> weak = this;
        auto server = std::make_unique<PivoraCLICommandServer>(
            path, [weak](bool setup) { return weak ? weak->agentBootstrapStatus(setup) : nlohmann::json::object(); },
            [weak](const std::string& job) {
                if (weak) weak->handleCLIJobFile(job);
            });
        server->start();
        cliCommandServer_ = std::move(server);
    } catch (const std::exception& error) {
        logDebug("cli: command server failed to start", std::string(error.what()));
    }
}

nlohmann::json AppDelegate::agentBootstrapStatus(bool) {
    return {{"schemaVersion", 1},
            {"running", true},
            {"enabled", false},
            {"state", "failed"},
            {"pid", int(::getpid())},
            {"appPath", QCoreApplication::applicationDirPath().toStdString()},
            {"message", "Agent connections are not available yet in this version of Pivora."}};
}

namespace {

// The status record: "status", "message" and, when the job has one, "output", in that order, with
// "/" written as "\/"; the file is replaced as a whole.
void writeCLIStatus(const std::optional<std::string>& statusPath, const std::string& status,
                    const std::string& message, const std::optional<std::string>& output) {
    if (!statusPath) return;
    nlohmann::ordered_json record = {{"status", status}, {"message", message}};
    if (output) record["output"] = *output;
    std::string text = record.dump();
    for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2)) text.insert(at, "\\");
    try {
        CLIJobFiles::writeJobOutputFile(*statusPath, text);
    } catch (const std::exception& error) {
        logDebug("cli: failed to write status", std::string(error.what()));
    }
}

}  // namespace

void AppDelegate::writeDecodeFailureStatus(const std::string& message, const std::string& jobPath) {
    nlohmann::json job;
    try {
        job = nlohmann::json::parse(CLIJobFiles::readJobFile(jobPath));
    } catch (const std::exception& error) {
        logDebug("cli: failed to write status for decode failure", std::string(error.what()));
        return;
    }
    if (!job.is_object() || !job.contains("status") || !job["status"].is_string()) return;
    std::optional<std::string> output;
    if (job.contains("output") && job["output"].is_string()) output = job["output"].get<std::string>();
    writeCLIStatus(job["status"].get<std::string>(), "failed", message, output);
}

void AppDelegate::handleCLIJobFile(const std::string& path) {
    nlohmann::json job;
    try {
        job = nlohmann::json::parse(CLIJobFiles::readJobFile(path));
        if (!job.is_object()) throw Error("The job file does not hold a JSON object.");
    } catch (const std::exception& error) {
        writeDecodeFailureStatus(error.what(), path);
        logDebug("cli: failed to decode job", std::string(error.what()));
        return;
    }
    CLIStillJob decoded;
    try {
        decoded = decodeCLIStillJob(job);
    } catch (const std::exception& error) {
        writeDecodeFailureStatus(error.what(), path);
        logDebug("cli: failed to decode job", std::string(error.what()));
        return;
    }
    if (isCLIStillJob(decoded)) return runCLIStillJob(decoded);
    // Other commands need the rest of the job runner, which this version does not have yet.
    writeDecodeFailureStatus("Terminal jobs other than still renders (render with a .png output) are not available yet "
                             "in this version of Pivora.",
                             path);
}

void AppDelegate::runCLIStillJob(const CLIStillJob& job) {
    writeCLIStatus(job.status, "running", "Render started", job.output);
    auto& documents = DocumentController::shared();
    auto document = documents.documentForURL(job.project);
    const bool opened = !document;
    if (!document) {
        try {
            document = documents.openDocument(job.project, true);
        } catch (const std::exception& error) {
            logDebug("cli: failed to open document", std::string(error.what()));
            document = nullptr;
        }
    }
    if (!document) {
        writeCLIStatus(job.status, "failed", "Could not open Pivora document: " + job.project, job.output);
        return;
    }
    // The still is taken once the document's window shows its assembled scene, or the job times out.
    const std::int64_t timeout = !job.timeout ? 3600 : *job.timeout < 2 ? 1 : *job.timeout;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto finish = [job, document, opened](const std::string& status, const std::string& message) {
        writeCLIStatus(job.status, status, message, job.output);
        if (opened)
            DispatchQueue::main().async([document] {
                document->updateChangeCount(Document::ChangeType::cleared);
                document->close();
            });
    };
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [job, document, started, timeout, finish, poll] {
        auto state = document->shared() ? document->shared()->pivoraState() : nullptr;
        const bool ready = state && document->shared()->windowController() &&
                           state->values().sceneAssemblyProgress == SceneAssemblyProgress::didFinish;
        if (!ready) {
            if (started->elapsed() >= timeout * 1000) {
                finish("failed", "Pivora CLI render timed out after " + std::to_string(timeout) + " seconds");
                *poll = nullptr;
                return;
            }
            QTimer::singleShot(50, [poll] {
                // A copy runs, so that the step may end the polling (clearing `poll`) safely.
                if (auto step = *poll) step();
            });
            return;
        }
        *poll = nullptr;
        const SnapshotConfig config = cliSnapshotConfig(job, SnapshotConfig::loadFromDefaults());
        QImage image;
        try {
            image = renderStill(document->shared(), config);
        } catch (const std::exception& error) {
            logDebug("cli: render failed", std::string(error.what()));
            return finish("failed", error.what());
        }
        try {
            saveStill(document->shared(), image, *job.output, config);
        } catch (const std::exception& error) {
            logDebug("cli: render failed", std::string(error.what()));
            return finish("failed", "Pivora CLI snapshot could not be saved: " + *job.output);
        }
        const std::string detail = cliSnapshotDetail(job.still);
        logDebug("cli: finished snapshot " + *job.output + " " + detail);
        finish("succeeded", "Snapshot finished (" + detail + ")");
    };
    auto first = *poll;
    first();
}

bool AppDelegate::handleCLIURL(const std::string& url) {
    if (!CLIJobFiles::linkCommand(url)) {
        logDebug("cli: ignoring unsupported Pivora URL", url);
        return false;
    }
    std::string job;
    try {
        job = CLIJobFiles::linkJobPath(url);
    } catch (const std::exception& error) {
        logDebug("cli: failed to write status for decode failure", std::string(error.what()));
        logDebug("cli: failed to decode job", std::string(error.what()));
        return false;
    }
    handleCLIJobFile(job);
    // No job runs in this version, so the link leaves nothing on screen.
    return false;
}

void AppDelegate::openURLs(const std::vector<std::string>& urls) {
    logDebug("OpenURLS", urls);
    const OpenURLPlan plan = planOpenURLs(urls);
    lifecycle("app.open", "app.open_urls",
              {{"urlCount", plan.urlCount}, {"pivoraURLCount", plan.pivoraURLCount}, {"fileURLCount", plan.fileURLCount}});
    for (const auto& url : plan.cliURLs) {
        if (handleCLIURL(url)) ++jobsStartedByLinks_;
    }
    for (const auto& folder : plan.bundleInstallers) {
        alert(QString::fromStdString("Installing template bundles is not available yet: " + folder));
    }
    for (const auto& path : plan.templates) {
        QPointer<AppDelegate> weak = this;
        DispatchQueue::main().async([weak, path] {
            if (weak) weak->openTemplate(path, "template_open_launch");
        });
    }
    for (const auto& path : plan.documents) openDocumentFile(path);
    switch (plan.firstFileAction) {
    case OpenURLPlan::FirstFileAction::pngMakesUntitledDocument:
        logDebug("save: That's a PNG");
        if (!DocumentController::shared().frontDocument()) openUntitledDocument();
        return;
    case OpenURLPlan::FirstFileAction::loadKeyframes:
        logDebug("doc: keyframes files load through the timeline, which this version does not have yet");
        break;
    case OpenURLPlan::FirstFileAction::none: break;
    }
    if (plan.artboardFolder) {
        logDebug("save: It's a folder. Open artboard");
        if (!frontWindowController()) openUntitledDocument();
        logDebug("save: ab: got a url: ", *plan.artboardFolder);
        alert("Importing artboards needs the canvas, which this version of Pivora does not have yet.");
    }
}

void AppDelegate::offerAutosaveRecovery() {
    std::set<std::string> inUse;
    for (const auto& document : DocumentController::shared().documents()) {
        if (auto autosave = document->autosavedContentsFileURL()) inUse.insert(*autosave);
    }
    for (const auto& version : AutosaveRecovery::versionsToOffer(AutosaveRecovery::folder(), inUse)) {
        QMessageBox question(QMessageBox::Question, "Pivora",
                             QString::fromStdString("Pivora quit while “" + version.displayName +
                                                    "” had unsaved changes. Do you want to restore them?"),
                             QMessageBox::NoButton);
        question.setObjectName("autosaveRecovery");
        question.setInformativeText(
            version.fileURL ? QString::fromStdString("The changes come back as unsaved edits of “" +
                                                     fs::path(*version.fileURL).filename().string() +
                                                     "”; the file itself stays as it is until you save.")
                            : QString("The changes come back in an untitled document; save it to keep them."));
        auto* restore = question.addButton("Restore", QMessageBox::AcceptRole);
        question.addButton("Discard", QMessageBox::DestructiveRole);
        question.setDefaultButton(restore);
        question.exec();
        if (question.clickedButton() == restore) {
            try {
                auto document = Document::make();
                const std::string type = Document::typeForPath(version.fileURL.value_or(version.autosaveFile));
                document->setFileType(type);
                document->readFromURL(version.autosaveFile, type);
                if (version.fileURL) document->setFileURL(*version.fileURL);
                // The restored changes are not in the document's file yet.
                document->updateChangeCount(Document::ChangeType::done);
                DocumentController::shared().addDocument(document);
                document->makeWindowControllers();
                document->showWindows();
                hideStartWindow();
            } catch (const std::exception& error) {
                alert(QString::fromStdString(error.what()));
                continue;  // the version stays for another try
            }
        }
        AutosaveRecovery::remove(version.autosaveFile);
    }
}

void AppDelegate::openLaunchURLs(const std::vector<std::string>& urls) {
    offerAutosaveRecovery();
    if (!urls.empty()) openURLs(urls);
    // Pivora never opens an empty document by itself: a launch without files or URLs shows the start
    // window (or, for a new user, the e-mail request) instead.
    if (StartWindowPolicy::launchAsksAboutUntitledDocument(urls, DocumentController::shared().documents().size())) {
        applicationShouldOpenUntitledFile();
        return;
    }
    // Templates open on a later turn; once they have started, a launch whose files all failed (or whose
    // links ran nothing) would leave Pivora running with no window: the start window comes up instead.
    QPointer<AppDelegate> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self || !DocumentController::shared().documents().empty() || self->jobsStartedByLinks_ > 0) return;
        self->applicationShouldOpenUntitledFile();
    });
}

bool AppDelegate::serveHandOvers(SingleInstance& instance) {
    QPointer<AppDelegate> self = this;
    return instance.listen([self](const std::vector<std::string>& handed) {
        if (!self) return;
        if (handed.empty()) {
            self->applicationShouldHandleReopen();
            return;
        }
        self->openURLs(handed);
    });
}

std::shared_ptr<WindowController> AppDelegate::frontWindowController() const {
    return controllerOf(DocumentController::shared().frontDocument());
}

std::shared_ptr<WindowController> AppDelegate::ensureFrontWindowController() {
    auto front = DocumentController::shared().frontDocument();
    if (front && front->openingController) return nullptr;
    if (auto controller = frontWindowController()) return controller;
    openUntitledDocument();
    return frontWindowController();
}

void AppDelegate::openUntitledDocument() {
    try {
        DocumentController::shared().openUntitledDocument(true);
        hideStartWindow();
    } catch (const std::exception& error) {
        logDebug("can't open untitled", std::string(error.what()));
    }
}

std::shared_ptr<Document> AppDelegate::openDocument(const std::shared_ptr<PivoraState>& state,
                                                    const std::optional<std::string>& templateURL) {
    state->mutableValues().newDevicesUseExplicitPoses = true;
    auto document = Document::makeWithShared(Shared::makeWithState(state));
    document->basedOntemplate = templateURL;
    DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    hideStartWindow();
    return document;
}

std::shared_ptr<Document> AppDelegate::openDocumentFile(const std::string& path) {
    try {
        auto document = DocumentController::shared().openDocument(path, true);
        rebuildRecentMenus();
        hideStartWindow();
        return document;
    } catch (const std::exception& error) {
        // A file that is gone leaves the recent documents with the error.
        std::error_code missing;
        if (!fs::exists(fs::symlink_status(path, missing))) {
            DocumentController::shared().removeRecentDocumentURL(path);
            rebuildRecentMenus();
            if (splashWindowController_) splashWindowController_->reload();
        }
        auto front = frontWindowController();
        QWidget* parent = front ? front->window() : nullptr;
        if (!parent && splashWindowController_ && splashWindowController_->isVisible()) parent = splashWindowController_;
        alert(QString::fromStdString(error.what()), parent);
        return nullptr;
    }
}

void AppDelegate::newDocument() { showStartWindow(); }

void AppDelegate::showOpenPanel() {
    auto front = frontWindowController();
    const QStringList files = QFileDialog::getOpenFileNames(
        front ? front->window() : nullptr, "Open", QString::fromStdString(Locations::homeDirectory().string()),
        "Pivora documents (*.pivora *.pivoratemplate)");
    for (const QString& file : files) openDocumentFile(file.toStdString());
}

void AppDelegate::saveDocument(const std::shared_ptr<Document>& document, bool saveAs, std::function<void(bool saved)> done) {
    if (!document || document->openingController) {
        if (done) done(false);
        return;
    }
    auto controller = controllerOf(document);
    QWidget* parent = controller ? controller->window() : nullptr;
    QPointer<AppDelegate> self = this;
    QPointer<QWidget> window = parent;
    std::weak_ptr<WindowController> weakController = controller;
    auto report = [self, window, weakController, done](const std::optional<DocumentError>& error) {
        if (self && error && error->code() != DocumentError::Code::userCancelled) {
            self->alert(QString::fromStdString(error->message()), window);
        }
        if (auto controller = weakController.lock()) controller->updateWindowTitle();
        if (self) self->rebuildRecentMenus();
        if (done) done(!error);
    };
    if (!saveAs && document->fileURL()) {
        // An untouched document is on disk as it is; its file is left alone.
        if (!document->isDocumentEdited()) {
            if (done) done(true);
            return;
        }
        document->save(report);
        return;
    }
    const auto file = askForSaveLocation(document, parent);
    if (!file) {
        if (done) done(false);
        return;
    }
    document->saveToURL(*file, document->fileType(), Document::SaveOperation::saveAs, report);
}

std::optional<std::string> AppDelegate::askForSaveLocation(const std::shared_ptr<Document>& document, QWidget* parent) {
    // The panel offers the choice between a document and a template as its file types.
    const QString documentFilter = "Document (*.pivora)";
    const QString templateFilter = "Template (*.pivoratemplate)";
    const QString start = QString::fromStdString(
        (document->fileURL() ? fs::path(*document->fileURL()) : Locations::homeDirectory() / "Untitled.pivora").string());
    QFileDialog panel(parent, "Save", start, documentFilter + ";;" + templateFilter);
    panel.setObjectName("savePanel");
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // The document gives the file its extension after the panel closes, so the panel's own question
    // about replacing a file would ask about a name that is not written. The question is asked below,
    // about the name the save really uses.
    panel.setOption(QFileDialog::DontConfirmOverwrite, true);
    panel.selectNameFilter(documentFilter);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    document->dropdownSelectionChanged(panel.selectedNameFilter() == templateFilter ? std::string("Template")
                                                                                    : std::string("Document"));
    const std::string written = Document::savedFilePath(panel.selectedFiles().front().toStdString(), document->chosenExtension());
    std::error_code error;
    if (fs::exists(fs::symlink_status(written, error))) {
        QMessageBox question(QMessageBox::Warning, "Pivora",
                             QString::fromStdString("“" + fs::path(written).filename().string() +
                                                    "” already exists. Do you want to replace it?"),
                             QMessageBox::NoButton, parent);
        question.setObjectName("replaceQuestion");
        question.setInformativeText(QString::fromStdString(
            "A file with the same name already exists in “" + fs::path(written).parent_path().filename().string() +
            "”. Replacing it will overwrite its current contents."));
        auto* replace = question.addButton("Replace", QMessageBox::DestructiveRole);
        question.addButton(QMessageBox::Cancel);
        question.setDefaultButton(QMessageBox::Cancel);
        question.exec();
        if (question.clickedButton() != replace) return std::nullopt;
    }
    return written;
}

void AppDelegate::revertDocument(const std::shared_ptr<Document>& document) {
    if (!document || !document->fileURL()) return;
    auto controller = controllerOf(document);
    try {
        document->revertToContentsOfURL(*document->fileURL(), document->fileType());
    } catch (const std::exception& error) {
        alert(QString::fromStdString(error.what()), controller ? controller->window() : nullptr);
    }
    if (controller) controller->updateWindowTitle();
}

void AppDelegate::closeDocument(const std::shared_ptr<Document>& document) {
    if (!document) return;
    if (document->isDocumentEdited() && !document->openingController) {
        auto controller = controllerOf(document);
        QMessageBox box(controller ? controller->window() : nullptr);
        box.setIcon(QMessageBox::Warning);
        box.setText(QString::fromStdString("Do you want to save the changes made to the document “" +
                                           document->displayName() + "”?"));
        box.setInformativeText("Your changes will be lost if you don't save them.");
        auto* save = box.addButton("Save…", QMessageBox::AcceptRole);
        auto* discard = box.addButton("Don't Save", QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        if (box.clickedButton() == save) {
            // The document closes only once its edits are on disk; a failed or cancelled save keeps it
            // open and edited, with the failure shown by the save.
            std::weak_ptr<Document> weak = document;
            saveDocument(document, !document->fileURL(), [weak](bool saved) {
                auto target = weak.lock();
                if (saved && target && !target->isDocumentEdited() && !target->isClosing()) target->close();
            });
            return;
        }
        if (box.clickedButton() != discard) return;
    }
    document->close();
}

void AppDelegate::showAbout() {
    if (!aboutWindow_) aboutWindow_ = new AboutWindow(shortVersion());
    aboutWindow_->show();
    aboutWindow_->raise();
    aboutWindow_->activateWindow();
}

void AppDelegate::checkForUpdates() {
    lifecycle("app.updater", "updater.check_requested");
    try {
        updater_->checkForUpdates();
    } catch (const std::exception& error) {
        alert(QString::fromStdString(error.what()), frontWindow());
    }
}

void AppDelegate::alert(const QString& text, QWidget* parent) {
    logDebug("alert:", text.toStdString());
    // The alert does not wait: whatever asked for it (a socket's handler, a save's completion) goes on
    // and may end while the alert stays up.
    auto* box = new QMessageBox(QMessageBox::Information, "Pivora", text, QMessageBox::Ok, parent);
    box->setObjectName("alert");
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        box->open();
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
}

void AppDelegate::alertAndWait(const QString& text) {
    logDebug("alert:", text.toStdString());
    QMessageBox box(QMessageBox::Information, "Pivora", text, QMessageBox::Ok);
    box.setObjectName("alert");
    box.exec();
}

void AppDelegate::fillToolbarMenu(QMenu* menu, int button, const std::weak_ptr<WindowController>& controller) {
    menu->clear();
    for (const auto& item : ToolbarDropdownItem::items(static_cast<ToolbarDropdownButton>(button))) {
        auto* action = menu->addAction(QString::fromStdString(item.name));
        if (item.keyEquivalent) {
            QString shortcut;
            const unsigned mods = item.keyEquivalentModifier.value_or(0);
            if (mods & modifierCommand) shortcut += "Ctrl+";
            if (mods & modifierShift) shortcut += "Shift+";
            action->setShortcut(QKeySequence(shortcut + QString::fromStdString(*item.keyEquivalent).toUpper()));
        }
        const std::string name = item.name;
        QObject::connect(action, &QAction::triggered, menu, [controller, name] {
            auto target = controller.lock();
            auto document = target ? target->document.lock() : nullptr;
            if (!target || (document && document->openingController)) return;
            if (const auto* entry = ToolbarDropdownItem::named(name)) target->performToolbarDropdownAction(entry->action);
        });
    }
}

QMenuBar* AppDelegate::makeMenuBar(const std::shared_ptr<WindowController>& controller) {
    auto* bar = new QMenuBar;
    std::weak_ptr<WindowController> weak = controller;
    auto documentOf = [weak] {
        auto target = weak.lock();
        return target ? target->document.lock() : nullptr;
    };
    QPointer<AppDelegate> self = this;
    auto call = [self](void (AppDelegate::*action)()) {
        return [self, action] {
            if (self) (self.data()->*action)();
        };
    };

    QMenu* file = bar->addMenu("File");
    file->setObjectName("fileMenu");
    file->addAction("New", QKeySequence::New, this, call(&AppDelegate::newDocument));
    file->addAction("Open…", QKeySequence::Open, this, call(&AppDelegate::showOpenPanel));
    QMenu* recent = file->addMenu("Open Recent");
    recent->setObjectName("openRecent");
    recentMenus_.push_back(recent);
    QMenu* templates = file->addMenu("Templates");
    templates->setObjectName("templatesSubmenu");
    templates->addAction("Load Template…", this, call(&AppDelegate::loadTemplate));
    templates->addAction("Manage Templates…", this, call(&AppDelegate::manageTemplatesClicked));
    templates->addSeparator();
    templatesMenus_.push_back(templates);
    file->addSeparator();
    file->addAction("Close", QKeySequence::Close, this, [self, documentOf] { if (self) self->closeDocument(documentOf()); });
    file->addAction("Save…", QKeySequence::Save, this, [self, documentOf] { if (self) self->saveDocument(documentOf(), false); });
    file->addAction("Save As…", QKeySequence("Ctrl+Shift+S"), this,
                    [self, documentOf] { if (self) self->saveDocument(documentOf(), true); });
    file->addAction("Revert to Saved", this, [self, documentOf] { if (self) self->revertDocument(documentOf()); });
    file->addSeparator();
    file->addAction("Settings…", QKeySequence::Preferences, this, call(&AppDelegate::openPreferences));
    file->addAction("Install Terminal Command…", this, call(&AppDelegate::installCLI));
    file->addSeparator();
    file->addAction("Quit Pivora", QKeySequence::Quit, this, [] { QApplication::closeAllWindows(); QCoreApplication::quit(); });

    QMenu* edit = bar->addMenu("Edit");
    edit->setObjectName("editMenu");
    auto* undo = edit->addAction("Undo", QKeySequence::Undo, this, [documentOf] {
        if (auto document = documentOf()) document->undoManager()->undo();
    });
    auto* redo = edit->addAction("Redo", QKeySequence::Redo, this, [documentOf] {
        if (auto document = documentOf()) document->undoManager()->redo();
    });
    connect(edit, &QMenu::aboutToShow, this, [documentOf, undo, redo] {
        auto document = documentOf();
        const auto manager = document ? document->undoManager() : nullptr;
        undo->setEnabled(manager && manager->canUndo());
        redo->setEnabled(manager && manager->canRedo());
        undo->setText(manager ? QString::fromStdString(manager->undoMenuItemTitle()) : "Undo");
        redo->setText(manager ? QString::fromStdString(manager->redoMenuItemTitle()) : "Redo");
    });

    QMenu* exportMenu = bar->addMenu("Export");
    exportMenu->setObjectName("exportSubmenu");
    fillToolbarMenu(exportMenu, int(ToolbarDropdownButton::exporter), weak);
    QMenu* importMenu = bar->addMenu("Import");
    importMenu->setObjectName("importSubmenu");
    fillToolbarMenu(importMenu, int(ToolbarDropdownButton::importer), weak);

    QMenu* window = bar->addMenu("Window");
    window->setObjectName("windowMenu");
    window->addAction("Show Start Window", this, call(&AppDelegate::openSplash));
    window->addAction("Enter Presentation", this, [weak] { if (auto c = weak.lock()) c->enterPresentation(); });
    window->addAction("Move to Start", this, [weak] { if (auto c = weak.lock()) c->moveToStart(); });
    window->addAction("Model Editor…", this, [] { SceneEditorViewController::showWindow(); });
    window->addAction("Add Objects…", this, [] { SceneEditorViewController::showWindow(SceneEditorViewController::objectsPage); });
    ApplicationMenu::addCommandPaletteItems(
        bar, [self](QAction* sender) { if (self) self->showCommandPalette(sender); },
        [self](QAction* sender) { if (self) self->changeCommandPaletteMode(sender); });
    // Every window's palette mode items show the mode chosen last.
    if (QMenu* modes = bar->findChild<QMenu*>("commandPaletteModeMenu")) {
        for (QAction* item : modes->actions()) item->setChecked((item->data().toInt() == 1) == commandPaletteOneStep_);
    }

    QMenu* help = bar->addMenu("Help");
    help->setObjectName("helpMenu");
    help->addAction("Pivora Help", this, call(&AppDelegate::helpMenuItemPressed));
    help->addAction("Tutorials", this, call(&AppDelegate::tutorialsPressed));
    help->addAction("What's New", this, call(&AppDelegate::showReleaseHighlights));
    help->addAction("My Account", this, call(&AppDelegate::myAccountPressed));
    help->addAction("Install Figma Plugin", this, call(&AppDelegate::installFigmaPlugin));
    help->addSeparator();
    help->addAction("Give Feedback", this, call(&AppDelegate::giveFeedback));
    help->addAction("Report a Problem…", this, call(&AppDelegate::reportProblem));
    help->addAction("Show Dismissed Hints Again", this, call(&AppDelegate::resetDimissInfos));
    help->addSeparator();
    auto* updates = help->addAction("Check for Updates…", this, call(&AppDelegate::checkForUpdates));
    updates->setObjectName("checkForUpdatesMenuItem");
    updates->setEnabled(updater_->canCheckForUpdates());
    help->addAction("About Pivora", this, call(&AppDelegate::showAbout));

    // Menu validation: while the document is still opening every item is off.
    for (QMenu* menu : {file, edit, exportMenu, importMenu, window, help}) {
        connect(menu, &QMenu::aboutToShow, this, [self, menu, documentOf, updates] {
            auto document = documentOf();
            const bool allowed = !document || document->validateUserInterfaceItem();
            for (QAction* action : menu->actions()) {
                if (!allowed) action->setEnabled(false);
                else if (action->text() != "Undo" && action->text().left(4) != "Undo" && action->text().left(4) != "Redo")
                    action->setEnabled(true);
            }
            if (allowed && self) updates->setEnabled(self->updater_->canCheckForUpdates());
        });
    }
    connect(templates, &QMenu::aboutToShow, this, [self] { if (self) self->rebuildTemplatesMenus(); });
    rebuildRecentMenus();
    rebuildTemplatesMenus();
    // The document window's own commands (Edit, View, Timeline, Arrange) come from its controller.
    controller->installMenuCommands(bar);
    return bar;
}

void AppDelegate::rebuildTemplatesMenus() {
    std::erase_if(templatesMenus_, [](const QPointer<QMenu>& menu) { return menu.isNull(); });
    const auto templates = ApplicationMenu::templateList() ? ApplicationMenu::templateList()() : std::vector<LibraryTemplate>{};
    QPointer<AppDelegate> self = this;
    for (const auto& menu : templatesMenus_) {
        ApplicationMenu::rebuildTemplatesSubmenu(menu, templates, [self](const LibraryTemplate& chosen) {
            logDebug("template: open template from " + chosen.name);
            const std::string path = chosen.path;
            DispatchQueue::main().async([self, path] {
                if (self) self->openTemplate(path, "template_open_appmenu");
            });
        });
    }
}

void AppDelegate::rebuildRecentMenus() {
    std::erase_if(recentMenus_, [](const QPointer<QMenu>& menu) { return menu.isNull(); });
    const auto recents = DocumentController::shared().recentDocumentURLs();
    QPointer<AppDelegate> self = this;
    for (const auto& menu : recentMenus_) {
        menu->clear();
        for (const auto& path : recents) {
            menu->addAction(QString::fromStdString(fs::path(path).filename().string()), this,
                            [self, path] { if (self) self->openDocumentFile(path); });
        }
        menu->addSeparator();
        menu->addAction("Clear Menu", this, [self] {
            DocumentController::shared().clearRecentDocuments();
            if (self) self->rebuildRecentMenus();
        });
    }
}

// ---- first window --------------------------------------------------------------------------------

bool AppDelegate::applicationShouldOpenUntitledFile() {
    switch (StartWindowPolicy::windowInsteadOfUntitledDocument(arguments_, UserDefaults::standard(), nowUnixSeconds())) {
    case StartWindowPolicy::FirstWindow::emailAsker: showEmailAsker(); break;
    case StartWindowPolicy::FirstWindow::startWindow: showStartWindow(); break;
    case StartWindowPolicy::FirstWindow::none: break;
    }
    return false;
}

void AppDelegate::applicationShouldHandleReopen() {
    if (auto controller = frontWindowController()) {
        controller->showWindow();
        return;
    }
    if (auto front = DocumentController::shared().frontDocument()) {
        front->showWindows();
        return;
    }
    applicationShouldOpenUntitledFile();
}

bool AppDelegate::shouldAskForEmail() const { return StartWindowPolicy::shouldAskForEmail(UserDefaults::standard()); }

StartWindow* AppDelegate::splashWindowController() const { return splashWindowController_.data(); }
EmailAskerWindow* AppDelegate::emailAskerWindowController() const { return emailAskerWindowController_.data(); }
AboutWindow* AppDelegate::aboutWindow() const { return aboutWindow_.data(); }

void AppDelegate::showEmailAsker() {
    if (emailAskerWindowController_ && emailAskerWindowController_->isVisible()) {
        emailAskerWindowController_->raise();
        emailAskerWindowController_->activateWindow();
        return;
    }
    auto submit = [](const std::string& address) {
        EmailAskerWindow::Outcome outcome;
        EmailOutbox outbox(EmailOutbox::defaultFile());
        try {
            outbox.enqueue(address);
        } catch (const std::exception& error) {
            outcome.refusal = error.what();
            return outcome;
        }
        UserDefaults::standard().setString("emgvn", EmailOutbox::trimmed(address));
        // The address itself stays out of the log.
        logDebug("onboarding: e-mail address stored");
        try {
            outbox.flush();
        } catch (const std::exception& error) {
            outcome.sendFailure = error.what();
        }
        return outcome;
    };
    if (emailAskerWindowController_) emailAskerWindowController_->deleteLater();
    auto* window = new EmailAskerWindow(submit);
    emailAskerWindowController_ = window;
    QPointer<AppDelegate> self = this;
    connect(window, &EmailAskerWindow::finished, this, [self](bool given) {
        if (!self) return;
        if (given) {
            self->enterApplication();
        } else if (DocumentController::shared().documents().empty()) {
            self->showStartWindow();
        }
    });
    window->show();
}

void AppDelegate::enterApplication() {
    logDebug("enter pivora");
    // The onboarding window has closed itself. With a document open there is nothing more to show.
    if (!DocumentController::shared().documents().empty()) return;
    // The same first-window decision runs again: the start window, or the onboarding when still due.
    if (!applicationShouldOpenUntitledFile()) return;
    try {
        DocumentController::shared().openUntitledDocument(true);
    } catch (const std::exception& error) {
        logDebug(error.what());
    }
}

void AppDelegate::hideStartWindow() {
    if (splashWindowController_) splashWindowController_->hide();
}

void AppDelegate::showStartWindow() {
    if (!splashWindowController_) {
        QPointer<AppDelegate> self = this;
        StartWindow::Actions actions;
        actions.newDocument = [self] { if (self) self->openUntitledDocument(); };
        actions.showOpenPanel = [self] { if (self) self->showOpenPanel(); };
        actions.loadTemplate = [self] { if (self) self->loadTemplate(); };
        actions.openDocument = [self](const std::string& path) { if (self) self->openDocumentFile(path); };
        actions.openTemplate = [self](const std::string& path) { if (self) self->openTemplate(path, "template_open_splash"); };
        actions.recentDocuments = [] {
            std::vector<StartWindow::Entry> entries;
            for (const auto& path : DocumentController::shared().recentDocumentURLs())
                entries.push_back({fs::path(path).stem().string(), path});
            return entries;
        };
        actions.libraryTemplates = [] {
            std::vector<StartWindow::Entry> entries;
            if (ApplicationMenu::templateList()) {
                for (const auto& item : ApplicationMenu::templateList()()) entries.push_back({item.name, item.path});
            }
            return entries;
        };
        splashWindowController_ = new StartWindow(std::move(actions));
    }
    splashWindowController_->show();
    splashWindowController_->raise();
    splashWindowController_->activateWindow();
}

std::shared_ptr<Document> AppDelegate::openTemplate(const std::string& path, const std::string& event, bool addToLibrary) {
    return openTemplate(path, TemplateAnalyticsContext{"custom", {}, {}, {}}, event, addToLibrary);
}

std::shared_ptr<Document> AppDelegate::openTemplate(const std::string& path, const TemplateAnalyticsContext& context,
                                                    const std::string& event, bool addToLibrary) {
    const std::string identifier = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
    const std::string title = fs::path(path).stem().string();
    auto read = DocumentOpeningWindowController::openDocumentAsync(path);
    auto load = [read, context](std::shared_ptr<DocumentOpeningWindowController::Cancellation> task,
                                DocumentOpeningWindowController::LoadCompletion completion) {
        read(std::move(task), [completion, context](std::shared_ptr<PivoraState> state, std::exception_ptr error) {
            if (state) state->mutableValues().templateAnalyticsContext = context;
            completion(std::move(state), std::move(error));
        });
    };
    QPointer<AppDelegate> self = this;
    auto onReady = [self, path, event, addToLibrary, context](const std::shared_ptr<Document>& document) {
        if (self) self->hideStartWindow();
        nlohmann::json devices = nlohmann::json::array();
        const auto& state = document->shared()->pivoraState();
        nlohmann::json properties = {{"template_type", context.type}, {"location", "unknown"}};
        if (context.id) properties["template_id"] = *context.id;
        if (context.name) properties["template_name"] = *context.name;
        if (state) {
            for (const auto& device : state->values().shownDevices) {
                if (device && device->metadata().model) devices.push_back(*device->metadata().model);
            }
        }
        properties["devices_on_scene"] = devices;
        ShellAnalytics::track(event, properties);
        if (!addToLibrary) return;
        if (auto& add = ApplicationServices::shared().addToTemplateLibrary) {
            add(path);
            return;
        }
        // Until the template store arrives the library is its folder: the file is copied in under a
        // free name, unless the library already holds it.
        std::error_code error;
        const fs::path folder = ApplicationMenu::libraryFolder();
        if (fs::equivalent(fs::path(path).parent_path(), folder, error)) return;
        fs::create_directories(folder, error);
        const fs::path source(path);
        fs::path target = folder / source.filename();
        for (int n = 2; fs::exists(target, error); ++n) {
            if (fs::file_size(target, error) == fs::file_size(source, error)) {
                std::ifstream a(target, std::ios::binary), b(source, std::ios::binary);
                if (std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b))) return;
            }
            target = folder / (source.stem().string() + " " + std::to_string(n) + source.extension().string());
        }
        fs::copy_file(source, target, error);
        if (error) logDebug("template: could not add to the library", error.message());
        else logDebug("template: added to the library", target.filename().string());
    };
    return DocumentOpeningWindowController::openDocument(identifier, title, path, std::move(load), std::move(onReady), nullptr);
}

// ---- application menu actions ----------------------------------------------------------------

QWidget* AppDelegate::frontWindow() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    auto front = frontWindowController();
    return front ? front->window() : nullptr;
}

void AppDelegate::notAvailable(const QString& feature) {
    alert(feature + " is not available in this version of Pivora.", frontWindow());
}

void AppDelegate::showCommandPalette(QAction* sender) {
    QWidget* target = nullptr;
    for (QObject* object = sender; object && !target; object = object->parent()) {
        if (auto* widget = qobject_cast<QWidget*>(object)) target = widget->window();
    }
    if (!target) target = QApplication::activeWindow();
    auto& present = ApplicationServices::shared().showCommandPalette;
    if (!present) return notAvailable("The command palette");
    QPointer<QWidget> over = target;
    DispatchQueue::main().async([over] {
        if (auto& present = ApplicationServices::shared().showCommandPalette) present(over, 0, nullptr);
    });
}

void AppDelegate::showCommandPalette(QWidget* over, std::function<void()> onClose) {
    auto& present = ApplicationServices::shared().showCommandPalette;
    if (!present) return notAvailable("The command palette");
    QPointer<QWidget> target = over;
    DispatchQueue::main().async([target, onClose = std::move(onClose)] {
        if (auto& present = ApplicationServices::shared().showCommandPalette) present(target, 1, onClose);
    });
}

void AppDelegate::changeCommandPaletteMode(QAction* sender) {
    commandPaletteOneStep_ = ApplicationMenu::applyCommandPaletteMode(sender);
    if (auto& setOneStep = ApplicationServices::shared().setCommandPaletteOneStep) setOneStep(commandPaletteOneStep_);
}

void AppDelegate::helpMenuItemPressed() {
    ShellAnalytics::track("open_help", {{"location", "window_menu"}});
    WebLink::open(WebLink::Landing::help, "tm");
}

void AppDelegate::tutorialsPressed() {
    ShellAnalytics::track("open_tutorials", {{"location", "window_menu"}});
    WebLink::open(WebLink::Landing::help, "tm");
}

void AppDelegate::myAccountPressed() {
    ShellAnalytics::track("open_tutorials", {{"location", "window_menu"}});
    WebLink::open(WebLink::Landing::account, "tm");
}

void AppDelegate::installFigmaPlugin() { WebLink::open(WebLink::Landing::figma, "tm"); }

void AppDelegate::giveFeedback() {
    const std::string url = ApplicationMenu::feedbackURL(WebLink::baseURL(), shortVersion(), shortVersion(),
                                                         operatingSystemVersionString(), storedEmail().value_or(""));
    if (url.empty()) return;
    WebLink::openURL(url);
}

void AppDelegate::reportProblem() {
    auto& report = ApplicationServices::shared().reportProblem;
    if (!report) return notAvailable("Reporting a problem");
    QWidget* source = QApplication::activeWindow();
    std::shared_ptr<PivoraState> state;
    for (const auto& document : DocumentController::shared().documents()) {
        auto controller = controllerOf(document);
        if (controller && controller->window() == source && controller->shared()) state = controller->shared()->pivoraState();
    }
    report(source, state, storedEmail().value_or(""));
}

void AppDelegate::openPreferences() {
    auto& open = ApplicationServices::shared().openPreferences;
    if (!open) return notAvailable("Settings");
    auto front = frontWindowController();
    open(front && front->shared() ? front->shared()->pivoraState() : nullptr);
}

void AppDelegate::installCLI() {
    auto& install = ApplicationServices::shared().installCLI;
    if (!install) return notAvailable("Installing the terminal command");
    install();
}

void AppDelegate::showReleaseHighlights() {
    auto& show = ApplicationServices::shared().showReleaseHighlights;
    if (!show) return notAvailable("What's New");
    show();
}

void AppDelegate::manageTemplatesClicked() {
    ShellAnalytics::track("template_manage_splash");
    std::error_code error;
    fs::create_directories(ApplicationMenu::libraryFolder(), error);
    WebLink::openURL(QUrl::fromLocalFile(QString::fromStdString(ApplicationMenu::libraryFolder())).toString().toStdString());
    ShellAnalytics::track("template_manage_appmenu");
}

void AppDelegate::loadTemplate() {
    const QString file = QFileDialog::getOpenFileName(frontWindow(), "Open Template",
                                                      QString::fromStdString(Locations::homeDirectory().string()),
                                                      "Pivora documents and templates (*.pivora *.pivoratemplate)");
    if (file.isEmpty()) return;
    const std::string path = file.toStdString();
    QPointer<AppDelegate> self = this;
    DispatchQueue::main().async([self, path] {
        if (self) self->openTemplate(path, "template_open_from_pivoradoc");
    });
}

void AppDelegate::openTemplateFromMenu(QAction* sender) {
    const LibraryTemplate chosen = ApplicationMenu::templateOf(sender);
    if (chosen.path.empty()) return;
    logDebug("template: open template from " + chosen.name);
    QPointer<AppDelegate> self = this;
    DispatchQueue::main().async([self, path = chosen.path] {
        if (self) self->openTemplate(path, "template_open_appmenu");
    });
}

void AppDelegate::resetDimissInfos() { ApplicationMenu::resetDismissedInfos(UserDefaults::standard()); }

void AppDelegate::copy() {
    logDebug("Uncaught copy command. A higher-level respnder should catch this. Doing nothing.");
}

}  // namespace pivora
