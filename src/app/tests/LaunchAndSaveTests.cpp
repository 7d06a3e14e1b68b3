// What a user meets around files: the start window when a choice comes to nothing, launches that open
// nothing, closing with a save that fails, the name Save As checks, and "pivora:" links that try to
// write where they should not.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QPushButton>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/LaunchArguments.h"
#include "app/SingleInstance.h"
#include "app/WindowController.h"
#include "app/tests/ModalDriver.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "ui/shell/PivoraWindow.h"
#include "ui/shell/StartWindow.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;
using testing::ModalDriver;

using testing::freshFolder;
using testing::runUntil;

void drain() { testing::drainMainQueue(); }

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeDocument(const fs::path& path) {
    auto document = Document::make();
    document->writeToURL(path.string(), Document::documentTypeName);
}

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().setDouble("firstLaunch", 10.0);
        UserDefaults::standard().removeObject("recentDocuments");
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
    }
    void TearDown() override {
        testing::closeAlerts();
        while (!DocumentController::shared().documents().empty()) {
            DocumentController::shared().documents().front()->close();
            drain();
        }
        delegate.reset();
        drain();
    }
    StartWindow* start() const { return delegate->splashWindowController(); }
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(LaunchTest, StartWindowStaysWhenAChoiceComesToNothing) {
    const auto folder = freshFolder("start");
    const auto unreadable = folder / "Broken.pivora";
    std::ofstream(unreadable) << "not a document";
    const auto moved = folder / "Moved.pivora";
    writeDocument(moved);
    DocumentController::shared().noteNewRecentDocumentURL(unreadable.string());
    DocumentController::shared().noteNewRecentDocumentURL(moved.string());
    delegate->showStartWindow();
    ASSERT_TRUE(start());

    // Cancel in either panel.
    for (const char* name : {"openButton", "loadTemplateButton"}) {
        SCOPED_TRACE(name);
        ModalDriver driver({ModalDriver::filePanel("")});
        start()->findChild<QPushButton*>(name)->click();
        EXPECT_EQ(driver.answered(), 1);
        EXPECT_TRUE(start()->isVisible());
    }

    // A recent file that cannot be read, and one that was moved away since the list was shown.
    fs::rename(moved, folder / "Elsewhere.pivora");
    QListWidget* recents = start()->recentsList();
    ASSERT_EQ(recents->count(), 2);
    for (int row : {1, 0}) {
        const std::string title = recents->item(row)->text().toStdString();
        SCOPED_TRACE(title);
        emit recents->itemActivated(recents->item(row));
        drain();
        EXPECT_TRUE(start()->isVisible());
        EXPECT_TRUE(DocumentController::shared().documents().empty());
        const auto alerts = testing::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(alerts.back()->text().contains(QString::fromStdString(title))) << alerts.back()->text().toStdString();
        testing::closeAlerts();
    }
    // The moved file left the list; the unreadable one, still there, stays.
    EXPECT_EQ(DocumentController::shared().recentDocumentURLs(), std::vector<std::string>{unreadable.string()});
    ASSERT_EQ(recents->count(), 1);
    EXPECT_EQ(recents->item(0)->text(), "Broken");

    // A document that opens sends the start window away.
    ModalDriver driver({ModalDriver::filePanel(QString::fromStdString((folder / "Elsewhere.pivora").string()))});
    start()->findChild<QPushButton*>("openButton")->click();
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);
    EXPECT_FALSE(start()->isVisible());
}

TEST_F(LaunchTest, ALaunchThatOpensNothingShowsTheStartWindow) {
    const auto folder = freshFolder("nothing");
    writeDocument(folder / "Real.pivora");
    struct Case {
        const char* name;
        std::vector<std::string> urls;
        bool startWindow;
    } cases[] = {
        {"a missing file", {(folder / "Missing.pivora").string()}, true},
        {"a link with an unknown command", {"pivora://export?job=" + (folder / "job.json").string()}, true},
        {"a link whose job file is missing", {"pivora://render?job=" + (folder / "job.json").string()}, true},
        {"a document", {(folder / "Real.pivora").string()}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        delegate->openLaunchURLs(each.urls);
        drain();
        EXPECT_EQ(start() && start()->isVisible(), each.startWindow);
        testing::closeAlerts();
        if (start()) start()->hide();
    }
}

TEST_F(LaunchTest, RelativePathsAreReadFromTheLaunchFolder) {
    struct Case {
        std::string argument;
        std::string url;
    } cases[] = {
        {"Plan.pivora", "/work/folder/Plan.pivora"},
        {"../up/Plan.pivora", "/work/up/Plan.pivora"},
        {"./Plan: draft.pivora", "/work/folder/Plan: draft.pivora"},
        {"/abs/Plan.pivora", "/abs/Plan.pivora"},
        {"pivora://render?job=/tmp/j.json", "pivora://render?job=/tmp/j.json"},
        {"file:///tmp/a.pivora", "file:///tmp/a.pivora"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(launchURLs({"pivora", "--show-agent-setup", each.argument}, "/work/folder"),
                  std::vector<std::string>{each.url})
            << each.argument;
    }

    // A relative path handed to the running instance by a later launch opens there.
    const auto folder = freshFolder("relative");
    writeDocument(folder / "Handed.pivora");
    const std::string socket = (folder / "instance.sock").string();
    SingleInstance running(socket);
    ASSERT_TRUE(delegate->serveHandOvers(running));
    const auto urls = launchURLs({"pivora", "Handed.pivora"}, folder.string());
    std::thread later([&] { SingleInstance(socket).handOverToRunningInstance(urls, 5000); });
    EXPECT_TRUE(runUntil([] { return !DocumentController::shared().documents().empty(); }));
    later.join();
    ASSERT_EQ(DocumentController::shared().documents().size(), 1u);
    EXPECT_EQ(DocumentController::shared().documents().front()->fileURL(), (folder / "Handed.pivora").string());
}

TEST(LaunchUsage, HelpIsAnsweredAndOtherArgumentsAreNot) {
    EXPECT_TRUE(launchUsage({"pivora", "--help"}));
    EXPECT_TRUE(launchUsage({"pivora", "-h", "a.pivora"}));
    EXPECT_FALSE(launchUsage({"pivora"}));
    EXPECT_FALSE(launchUsage({"pivora", "a.pivora", "--version"}));
    EXPECT_NE(launchUsage({"pivora", "--help"})->find("Usage: pivora"), std::string::npos);
}

TEST_F(LaunchTest, ClosingWithASaveThatFailsKeepsTheDocumentOpenAndEdited) {
    const auto folder = freshFolder("closing");
    writeDocument(folder / "Kept.pivora");
    const std::string before = readText(folder / "Kept.pivora");
    auto document = delegate->openDocumentFile((folder / "Kept.pivora").string());
    ASSERT_TRUE(document);
    document->shared()->pivoraState()->storeTotalDuration(42);
    document->updateChangeCount(Document::ChangeType::done);
    drain();
    ASSERT_TRUE(document->isDocumentEdited());
    {
        testing::FileSizeLimit full(0);
        ModalDriver driver({ModalDriver::button("Save…")});
        delegate->closeDocument(document);
        EXPECT_EQ(driver.answered(), 1);
        EXPECT_TRUE(runUntil([] { return !testing::visibleAlerts().empty(); }));
        // Nothing left in flight that could still close it.
        EXPECT_TRUE(runUntil([&] { return !document->isSaving(); }));
        drain();
    }
    EXPECT_FALSE(document->isClosing());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);
    EXPECT_EQ(readText(folder / "Kept.pivora"), before);
    const auto alerts = testing::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_TRUE(alerts.back()->text().contains("“Kept.pivora”")) << alerts.back()->text().toStdString();
    testing::closeAlerts();

    // With room on the disk the same choice saves and closes.
    ModalDriver driver({ModalDriver::button("Save…")});
    delegate->closeDocument(document);
    EXPECT_TRUE(runUntil([&] { return document->isClosing(); }));
    EXPECT_NE(readText(folder / "Kept.pivora"), before);
}

TEST_F(LaunchTest, SaveAsAsksAboutTheNameItWrites) {
    const auto folder = freshFolder("saveas");
    std::ofstream(folder / "Plan.pivora") << "plan";
    std::ofstream(folder / "Q3.pivora") << "q3";
    struct Case {
        const char* typed;
        const char* written;
        const char* answer;  // the answer to the replace question, or none when none may come
        bool saved;
    } cases[] = {
        {"Plan", "Plan.pivora", "Cancel", false},
        {"Q3.v2", "Q3.pivora", "Cancel", false},
        {"Fresh", "Fresh.pivora", nullptr, true},
        {"Plan", "Plan.pivora", "Replace", true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed);
        auto document = DocumentController::shared().openUntitledDocument(true);
        const std::string previous = readText(folder / each.written);
        QString question;
        std::deque<ModalDriver::Answer> answers{ModalDriver::filePanel(QString::fromStdString((folder / each.typed).string()))};
        if (each.answer) answers.push_back(ModalDriver::button(each.answer, &question));
        ModalDriver driver(answers);
        bool finished = false;
        bool saved = false;
        delegate->saveDocument(document, true, [&](bool ok) {
            finished = true;
            saved = ok;
        });
        ASSERT_TRUE(runUntil([&] { return finished; }));
        EXPECT_EQ(driver.answered(), each.answer ? 2 : 1);
        EXPECT_EQ(saved, each.saved);
        if (each.answer) {
            EXPECT_TRUE(question.startsWith(QString("“") + each.written + "”")) << question.toStdString();
        }
        if (each.saved) {
            EXPECT_EQ(document->fileURL(), (folder / each.written).string());
            EXPECT_NE(readText(folder / each.written), previous);
        } else {
            EXPECT_FALSE(document->fileURL());
            EXPECT_EQ(readText(folder / each.written), previous);
        }
        document->close();
        drain();
    }
    // Nothing was written under the names as typed.
    EXPECT_FALSE(fs::exists(folder / "Plan"));
    EXPECT_FALSE(fs::exists(folder / "Q3.v2"));
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

TEST_F(LaunchTest, LoadingAndSetUpAreNoEdits) {
    const auto folder = freshFolder("edits");
    auto windowOf = [](const std::shared_ptr<Document>& document) {
        auto controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
        return controller ? controller->window() : nullptr;
    };
    // A new document, from the start window.
    delegate->showStartWindow();
    start()->findChild<QPushButton*>("newDocumentButton")->click();
    ASSERT_EQ(DocumentController::shared().documents().size(), 1u);
    auto document = DocumentController::shared().frontDocument();
    drain();
    // Its devices are the catalogue scene's own, with their models' descriptions.
    const auto shown = shownDevicesOf(*document->shared()->pivoraState());
    ASSERT_FALSE(shown.empty());
    for (const auto& device : shown) {
        EXPECT_TRUE(device->metadata().model) << device->id();
        EXPECT_TRUE(device->metadata().screenSize) << device->id();
    }
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(windowOf(document));
    EXPECT_FALSE(windowOf(document)->isWindowModified());

    // Saved, it stays clean; closing it asks nothing (the driver fails on any question).
    {
        ModalDriver driver({ModalDriver::filePanel(QString::fromStdString((folder / "Clean").string()))});
        bool saved = false;
        delegate->saveDocument(document, true, [&](bool ok) { saved = ok; });
        ASSERT_TRUE(runUntil([&] { return saved; }));
        drain();
        EXPECT_FALSE(document->isDocumentEdited());
        delegate->closeDocument(document);
        drain();
        EXPECT_TRUE(document->isClosing());
    }

    // Reopened, it is clean, and saving it leaves the file alone.
    const ino_t written = inodeOf(folder / "Clean.pivora");
    document = delegate->openDocumentFile((folder / "Clean.pivora").string());
    ASSERT_TRUE(document);
    drain();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(windowOf(document)->isWindowModified());
    EXPECT_FALSE(document->undoManager()->canUndo());
    bool saved = false;
    delegate->saveDocument(document, false, [&](bool ok) { saved = ok; });
    EXPECT_TRUE(runUntil([&] { return saved; }));
    EXPECT_EQ(inodeOf(folder / "Clean.pivora"), written);

    // An edit marks it; Revert to Saved takes the edit back and the mark with it.
    const double duration = document->shared()->pivoraState()->totalDuration();
    document->shared()->pivoraState()->storeTotalDuration(duration + 7);
    document->updateChangeCount(Document::ChangeType::done);
    drain();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(windowOf(document)->isWindowModified());
    delegate->revertDocument(document);
    drain();
    EXPECT_DOUBLE_EQ(document->shared()->pivoraState()->totalDuration(), duration);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(windowOf(document)->isWindowModified());
}

// Every toolbar and menu item either acts, is off with a reason, or says why.
TEST_F(LaunchTest, WindowItemsActOrSayWhy) {
    const auto folder = freshFolder("items");
    // A template opens through the opening window, whose editor gets its hub only once the opening ends.
    {
        auto document = Document::make();
        document->writeToURL((folder / "Pitch.pivoratemplate").string(), Document::templateTypeName);
    }
    delegate->openTemplate((folder / "Pitch.pivoratemplate").string(), "template_open_appmenu", false);
    ASSERT_TRUE(runUntil([] {
        const auto& documents = DocumentController::shared().documents();
        return !documents.empty() && !documents.front()->openingController;
    }));
    auto document = DocumentController::shared().frontDocument();
    auto controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    ASSERT_TRUE(controller);

    // Present opens the presentation window.
    auto* toolbar = controller->window()->findChild<QToolBar*>("toolbar");
    ASSERT_TRUE(toolbar);
    QAction* present = nullptr;
    QAction* getStarted = nullptr;
    for (QAction* action : toolbar->actions()) {
        if (action->objectName() == "presentation") present = action;
    }
    ASSERT_TRUE(present);
    present->trigger();
    EXPECT_TRUE(runUntil([] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "presentationWindow" && widget->isVisible()) return true;
        }
        return false;
    }));
    document->shared()->pivoraState()->setAnimationState(PivoraState::AnimationStates::editable);
    drain();

    // Arrange: with nothing selected and no canvas there is nothing to move, and the items say so.
    QMenu* arrange = nullptr;
    for (QAction* action : controller->window()->menuBar()->actions()) {
        if (action->text() == "Arrange") arrange = action->menu();
    }
    ASSERT_TRUE(arrange);
    emit arrange->aboutToShow();
    for (QAction* action : arrange->actions()) {
        if (action->isSeparator()) continue;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        EXPECT_FALSE(action->toolTip().isEmpty()) << action->text().toStdString();
    }

    // Get Started, for a new user, tells the next step and retires.
    UserDefaults::standard().setBool("filawaacast", true);
    UserDefaults::standard().setInteger("expcou", 0);
    UserDefaults::standard().removeObject("oobe.hsoseq");
    document->close();
    drain();
    auto untitled = DocumentController::shared().openUntitledDocument(true);
    controller = std::dynamic_pointer_cast<WindowController>(untitled->shared()->windowController());
    drain();
    toolbar = controller->window()->findChild<QToolBar*>("toolbar");
    for (QAction* action : toolbar->actions()) {
        if (action->objectName() == "getStarted") getStarted = action;
    }
    ASSERT_TRUE(getStarted);
    getStarted->trigger();
    drain();
    const auto alerts = testing::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts.front()->text().startsWith("Step 2")) << alerts.front()->text().toStdString();
    bool stillThere = false;
    for (QAction* action : toolbar->actions()) stillThere |= action->objectName() == "getStarted";
    EXPECT_FALSE(stillThere);
    UserDefaults::standard().removeObject("filawaacast");
    UserDefaults::standard().removeObject("oobe.hsoseq");
}

TEST_F(LaunchTest, TemplatesOpenOnlyFromPlainFiles) {
    const auto folder = freshFolder("special-templates");
    ASSERT_EQ(::mkfifo((folder / "pipe.pivoratemplate").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.pivoratemplate");
    fs::create_directories(folder / "folder.pivoratemplate");
    struct Case {
        const char* name;
        const char* words;
    } cases[] = {
        {"pipe.pivoratemplate", "not a regular file"},
        {"zero.pivoratemplate", "not a regular file"},
        {"folder.pivoratemplate", "is a folder"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        delegate->openTemplate((folder / each.name).string(), "template_open_appmenu", false);
        QMessageBox* sheet = nullptr;
        EXPECT_TRUE(runUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible() && box->text().contains(each.name)) sheet = box;
            }
            return sheet != nullptr;
        }));
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->text().contains(each.words)) << sheet->text().toStdString();
        sheet->done(QMessageBox::Ok);
        drain();
    }
}

// Leaves a document's autosave behind as a run that ends without closing it would.
std::string autosaveAndAbandon(const std::shared_ptr<Document>& document) {
    bool done = false;
    document->autosave(false, [&](const std::optional<DocumentError>&) { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
    const auto autosave = document->autosavedContentsFileURL();
    EXPECT_TRUE(autosave);
    DocumentController::shared().removeDocument(document.get());
    return autosave.value_or("");
}

TEST_F(LaunchTest, AutosavesLeftByARunThatEndedAreOfferedOnce) {
    const auto folder = freshFolder("recovery");
    writeDocument(folder / "Plan.pivora");
    const std::string saved = readText(folder / "Plan.pivora");
    std::vector<std::string> autosaves;
    // Two runs ended while Plan had edits; the second's are the newer.
    for (double duration : {21.0, 22.0}) {
        auto document = Document::make();
        document->setFileURL((folder / "Plan.pivora").string());
        document->readFromURL((folder / "Plan.pivora").string(), Document::documentTypeName);
        document->shared()->pivoraState()->storeTotalDuration(duration);
        document->updateChangeCount(Document::ChangeType::done);
        drain();
        autosaves.push_back(autosaveAndAbandon(document));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later modification time
    }
    // And an untitled document.
    auto untitled = Document::make();
    untitled->updateChangeCount(Document::ChangeType::done);
    drain();
    autosaves.push_back(autosaveAndAbandon(untitled));
    untitled.reset();

    QString firstQuestion;
    QString secondQuestion;
    {
        ModalDriver driver({ModalDriver::button("Restore", &firstQuestion), ModalDriver::button("Discard", &secondQuestion)});
        delegate->openLaunchURLs({});
        EXPECT_EQ(driver.answered(), 2);
    }
    EXPECT_TRUE(firstQuestion.contains("“Plan”")) << firstQuestion.toStdString();
    EXPECT_TRUE(secondQuestion.contains("“Untitled”")) << secondQuestion.toStdString();
    // Plan is back with the newest edits, unsaved; its file is untouched.
    ASSERT_EQ(DocumentController::shared().documents().size(), 1u);
    auto restored = DocumentController::shared().frontDocument();
    EXPECT_EQ(restored->fileURL(), (folder / "Plan.pivora").string());
    EXPECT_DOUBLE_EQ(restored->shared()->pivoraState()->totalDuration(), 22.0);
    EXPECT_TRUE(restored->isDocumentEdited());
    EXPECT_EQ(readText(folder / "Plan.pivora"), saved);
    // Every version left behind is gone: restored, discarded and older alike, records included.
    for (const auto& autosave : autosaves) {
        EXPECT_FALSE(fs::exists(autosave)) << autosave;
        EXPECT_FALSE(fs::exists(autosave + ".origin")) << autosave;
    }
    // The next start offers nothing (the driver fails on any question).
    ModalDriver none({});
    delegate->offerAutosaveRecovery();
}

TEST_F(LaunchTest, JobLinksWriteOnlyWhereTheyMay) {
    const auto root = freshFolder("links");
    const auto jobs = root / "jobs";
    fs::create_directories(jobs);
    fs::permissions(jobs, fs::perms::owner_all, fs::perm_options::replace);
    const auto open = root / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec,
                    fs::perm_options::replace);
    const auto victim = root / "private.txt";
    auto resetVictim = [&] { std::ofstream(victim) << "secret"; };
    fs::create_symlink(victim, root / "link-to-private.json");
    ASSERT_EQ(::mkfifo((root / "status.fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((jobs / "fifo.json").c_str(), 0600), 0);

    auto writeJob = [](const fs::path& file, const std::string& status) {
        std::ofstream(file) << nlohmann::json{{"command", "render"}, {"status", status}, {"output", "/tmp/out.mov"}}.dump();
    };
    const std::string statusFile = (root / "status.json").string();
    writeJob(jobs / "good.json", statusFile);
    writeJob(open / "elsewhere.json", statusFile);
    writeJob(jobs / "symlink.json", (root / "link-to-private.json").string());
    writeJob(jobs / "fifo-status.json", (root / "status.fifo").string());
    writeJob(jobs / "dotted.json", (root / "sub" / ".." / "private.txt").string());
    writeJob(jobs / "private.json", victim.string());

    struct Case {
        const char* name;
        std::string url;
        bool statusWritten;
    } cases[] = {
        {"a job from a private folder", "pivora://render?job=" + (jobs / "good.json").string(), true},
        {"the host in capitals", "pivora://RENDER?job=" + (jobs / "good.json").string(), true},
        {"a host that is no command", "pivora://export?job=" + (jobs / "good.json").string(), false},
        {"a job from a folder others can read", "pivora://render?job=" + (open / "elsewhere.json").string(), false},
        {"an encoded NUL", "pivora://render?job=" + (jobs / "good.json").string() + "%00.txt", false},
        {"encoded dots", "pivora://render?job=" + jobs.string() + "/%2E%2E/jobs/good.json", false},
        {"a pipe as the job", "pivora://render?job=" + (jobs / "fifo.json").string(), false},
        {"a status through a link", "pivora://render?job=" + (jobs / "symlink.json").string(), false},
        {"a status that is a pipe", "pivora://render?job=" + (jobs / "fifo-status.json").string(), false},
        {"a status named with dots", "pivora://render?job=" + (jobs / "dotted.json").string(), false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        resetVictim();
        fs::remove(statusFile);
        QElapsedTimer timer;
        timer.start();
        delegate->openURLs({each.url});
        // Nothing may wait on a pipe.
        EXPECT_LT(timer.elapsed(), 2000);
        drain();
        EXPECT_EQ(fs::exists(statusFile), each.statusWritten);
        if (each.statusWritten) {
            EXPECT_EQ(nlohmann::json::parse(readText(statusFile))["status"], "failed");
        }
        EXPECT_EQ(readText(victim), "secret");
        EXPECT_TRUE(fs::is_fifo(root / "status.fifo"));
        EXPECT_TRUE(fs::is_symlink(root / "link-to-private.json"));
    }
    // A status file may replace a plain file of the user's: the job names it plainly.
    resetVictim();
    delegate->openURLs({"pivora://render?job=" + (jobs / "private.json").string()});
    EXPECT_EQ(nlohmann::json::parse(readText(victim))["status"], "failed");
    if (::geteuid() == 0) {
        // A job file that belongs to somebody else is refused, even in a private folder.
        writeJob(jobs / "theirs.json", statusFile);
        ASSERT_EQ(::chown((jobs / "theirs.json").c_str(), 65534, 65534), 0);
        fs::remove(statusFile);
        delegate->openURLs({"pivora://render?job=" + (jobs / "theirs.json").string()});
        EXPECT_FALSE(fs::exists(statusFile));
    }
}

}  // namespace
}  // namespace pivora
