#include "app/AppDelegate.h"

#include "document/DocumentCodingSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/OpenURLRouting.h"
#include "app/PivoraCLICommandServer.h"
#include "app/SoftwareUpdater.h"
#include "app/ToolbarDropdownItem.h"
#include "app/WindowController.h"
#include "document/CrashTrail.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {
AppDelegate* gCurrent = nullptr;

constexpr unsigned kShift = 1u << 17, kControl = 1u << 18, kOption = 1u << 19, kCommand = 1u << 20;

void lifecycle(const std::string& category, const std::string& message,
               const nlohmann::json& attributes = nlohmann::json::object()) {
    CrashTrail::step(category, message, attributes);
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
      updater_(std::make_unique<SoftwareUpdater>()) {
    gCurrent = this;
    isFirstLaunch_ = UserDefaults::standard().doubleForKey("firstLaunch") == 0;
    logDebug("appdelegate init");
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
        if (gCurrent) controller->window()->setMenuBar(gCurrent->makeMenuBar(controller));
        return controller;
    };
}

AppDelegate::~AppDelegate() {
    if (gCurrent == this) gCurrent = nullptr;
    Document::windowControllerFactory() = nullptr;
}

bool AppDelegate::applicationWillFinishLaunching(unsigned heldModifiers) {
    logDebug("ab: willfinish");
    lifecycle("app.launch", "app.will_finish_launching");
    registerDocumentCodingSupport();
    const bool agentSetup = std::find(arguments_.begin(), arguments_.end(), "--show-agent-setup") != arguments_.end();
    if (!agentSetup) {
        if (heldModifiers == (kCommand | kShift)) {
            DocumentController::shared().clearRecentDocuments();
            alert(QString("Recents cleared. Now %1").arg(DocumentController::shared().recentDocumentURLs().size()));
            return false;
        }
        if (heldModifiers == (kCommand | kOption | kControl | kShift)) {
            UserDefaults::standard().removePersistentDomain();
            alert("Pivora was reset");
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
    firstLaunchBookkeeping();
    if (UserDefaults::standard().boolForKey("agentMCPEnabled")) {
        logDebug("lc: agent connection is not available in this version");
    }
    UserDefaults::standard().setInteger("tola", UserDefaults::standard().integerForKey("tola") + 1);
    schedulePostLaunchTasks();
}

void AppDelegate::firstLaunchBookkeeping() {
    auto& defaults = UserDefaults::standard();
    if (defaults.doubleForKey("firstLaunch") == 0) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        defaults.setDouble("firstLaunch", std::chrono::duration<double>(now).count());
        defaults.setBool("filawaacast", true);
    }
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

void AppDelegate::writeDecodeFailureStatus(const std::string& message, const std::string& jobPath) {
    try {
        std::ifstream in(jobPath);
        const auto job = nlohmann::json::parse(in);
        if (!job.contains("status") || !job["status"].is_string()) return;
        const nlohmann::json status = {{"status", "failed"}, {"message", message}, {"output", job.value("output", nlohmann::json())}};
        std::ofstream(job["status"].get<std::string>()) << status.dump();
    } catch (const std::exception&) {
        logDebug("cli: failed to write status for decode failure");
    }
}

void AppDelegate::handleCLIJobFile(const std::string& path) {
    std::ifstream in(path);
    nlohmann::json job;
    try {
        job = nlohmann::json::parse(in);
        if (!job.is_object()) throw Error("The job file does not hold a JSON object.");
    } catch (const std::exception& error) {
        writeDecodeFailureStatus(error.what(), path);
        logDebug("cli: failed to decode job", std::string(error.what()));
        return;
    }
    // Jobs run through the job runner of the automation area; until it arrives each job is answered.
    writeDecodeFailureStatus("Terminal jobs are not available yet in this version of Pivora.", path);
}

void AppDelegate::handleCLIURL(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    const std::string job = QUrlQuery(parsed).queryItemValue("job", QUrl::FullyDecoded).toStdString();
    if (job.empty() || job.front() != '/') {
        logDebug("cli: ignoring unsupported Pivora URL", url);
        return;
    }
    handleCLIJobFile(job);
}

void AppDelegate::openURLs(const std::vector<std::string>& urls) {
    logDebug("OpenURLS", urls);
    const OpenURLPlan plan = planOpenURLs(urls);
    lifecycle("app.open", "app.open_urls",
              {{"urlCount", plan.urlCount}, {"pivoraURLCount", plan.pivoraURLCount}, {"fileURLCount", plan.fileURLCount}});
    for (const auto& url : plan.cliURLs) handleCLIURL(url);
    for (const auto& folder : plan.bundleInstallers) {
        alert(QString::fromStdString("Installing template bundles is not available yet: " + folder));
    }
    for (const auto& path : plan.templates) {
        QPointer<AppDelegate> weak = this;
        DispatchQueue::main().async([weak, path] {
            if (!weak) return;
            if (auto document = weak->openDocumentFile(path)) document->basedOntemplate = path;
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
    return document;
}

std::shared_ptr<Document> AppDelegate::openDocumentFile(const std::string& path) {
    try {
        auto document = DocumentController::shared().openDocument(path, true);
        rebuildRecentMenus();
        return document;
    } catch (const std::exception& error) {
        auto front = frontWindowController();
        alert(QString::fromStdString(error.what()), front ? front->window() : nullptr);
        return nullptr;
    }
}

void AppDelegate::newDocument() { openUntitledDocument(); }

void AppDelegate::showOpenPanel() {
    auto front = frontWindowController();
    const QStringList files = QFileDialog::getOpenFileNames(
        front ? front->window() : nullptr, "Open", QString::fromStdString(Locations::homeDirectory().string()),
        "Pivora documents (*.pivora *.pivoratemplate)");
    for (const QString& file : files) openDocumentFile(file.toStdString());
}

void AppDelegate::saveDocument(const std::shared_ptr<Document>& document, bool saveAs) {
    if (!document || document->openingController) return;
    auto controller = controllerOf(document);
    QWidget* parent = controller ? controller->window() : nullptr;
    auto report = [this, parent, controller](const std::optional<DocumentError>& error) {
        if (error && error->code() != DocumentError::Code::userCancelled) alert(QString::fromStdString(error->message()), parent);
        if (controller) controller->updateWindowTitle();
        rebuildRecentMenus();
    };
    if (!saveAs && document->fileURL()) {
        document->save(report);
        return;
    }
    // The panel offers the choice between a document and a template as its file types.
    const QString documentFilter = "Document (*.pivora)";
    const QString templateFilter = "Template (*.pivoratemplate)";
    QString selected = documentFilter;
    const QString start = QString::fromStdString(
        (document->fileURL() ? fs::path(*document->fileURL()) : Locations::homeDirectory() / "Untitled.pivora").string());
    const QString file =
        QFileDialog::getSaveFileName(parent, "Save", start, documentFilter + ";;" + templateFilter, &selected);
    if (file.isEmpty()) return;
    document->dropdownSelectionChanged(selected == templateFilter ? std::string("Template") : std::string("Document"));
    document->saveToURL(file.toStdString(), document->fileType(), Document::SaveOperation::saveAs, report);
}

void AppDelegate::revertDocument(const std::shared_ptr<Document>& document) {
    if (!document || !document->fileURL()) return;
    document->revertToContentsOfURL(*document->fileURL(), document->fileType());
    if (auto controller = controllerOf(document)) controller->updateWindowTitle();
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
            saveDocument(document, !document->fileURL());
            if (document->isDocumentEdited() && !document->isSaving()) return;  // the save was cancelled
        } else if (box.clickedButton() != discard) {
            return;
        }
    }
    document->close();
}

void AppDelegate::showAbout() {
    auto front = frontWindowController();
    QMessageBox::about(front ? front->window() : nullptr, "About Pivora",
                       QString("<b>Pivora</b><br>Version %1").arg(QCoreApplication::applicationVersion()));
}

void AppDelegate::checkForUpdates() {
    auto front = frontWindowController();
    alert(QString::fromStdString(updater_->checkForUpdates()), front ? front->window() : nullptr);
}

void AppDelegate::alert(const QString& text, QWidget* parent) {
    logDebug("alert:", text.toStdString());
    if (QGuiApplication::platformName() == "offscreen") return;  // headless runs log instead of blocking
    QMessageBox::information(parent, "Pivora", text);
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

    QMenu* file = bar->addMenu("File");
    file->addAction("New", QKeySequence::New, this, [self] { if (self) self->newDocument(); });
    file->addAction("Open…", QKeySequence::Open, this, [self] { if (self) self->showOpenPanel(); });
    QMenu* recent = file->addMenu("Open Recent");
    recent->setObjectName("openRecent");
    recentMenus_.push_back(recent);
    file->addSeparator();
    file->addAction("Close", QKeySequence::Close, this, [self, documentOf] { if (self) self->closeDocument(documentOf()); });
    file->addAction("Save…", QKeySequence::Save, this, [self, documentOf] { if (self) self->saveDocument(documentOf(), false); });
    file->addAction("Save As…", QKeySequence("Ctrl+Shift+S"), this,
                    [self, documentOf] { if (self) self->saveDocument(documentOf(), true); });
    file->addAction("Revert to Saved", this, [self, documentOf] { if (self) self->revertDocument(documentOf()); });
    file->addSeparator();
    file->addAction("Quit Pivora", QKeySequence::Quit, this, [] { QApplication::closeAllWindows(); QCoreApplication::quit(); });

    QMenu* edit = bar->addMenu("Edit");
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
    window->addAction("Enter Presentation", this, [weak] { if (auto c = weak.lock()) c->enterPresentation(); });
    window->addAction("Move to Start", this, [weak] { if (auto c = weak.lock()) c->moveToStart(); });

    QMenu* help = bar->addMenu("Help");
    help->addAction("About Pivora", this, [self] { if (self) self->showAbout(); });
    auto* updates = help->addAction("Check for Updates…", this, [self] { if (self) self->checkForUpdates(); });
    updates->setObjectName("checkForUpdatesMenuItem");

    // Menu validation: while the document is still opening every item is off.
    for (QMenu* menu : {file, edit, exportMenu, importMenu, window, help}) {
        connect(menu, &QMenu::aboutToShow, this, [menu, documentOf] {
            auto document = documentOf();
            const bool allowed = !document || document->validateUserInterfaceItem();
            for (QAction* action : menu->actions()) {
                if (!allowed) action->setEnabled(false);
                else if (action->text() != "Undo" && action->text().left(4) != "Undo" && action->text().left(4) != "Redo")
                    action->setEnabled(true);
            }
        });
    }
    rebuildRecentMenus();
    return bar;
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

}  // namespace pivora
