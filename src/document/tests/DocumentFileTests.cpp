#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "document/CrashTrail.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/DocumentWindowControllerBase.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/compression/Lzfse.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "document/tests/TestSupport.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;
using testing::freshFolder;
using testing::runUntil;

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Saves and waits for the completion; answers the error, if any.
std::optional<DocumentError> saveAndWait(Document& document, const fs::path& path,
                                         Document::SaveOperation operation = Document::SaveOperation::saveAs) {
    bool done = false;
    std::optional<DocumentError> result;
    document.saveToURL(path.string(), Document::documentTypeName, operation,
                       [&](const std::optional<DocumentError>& error) {
                           result = error;
                           done = true;
                       });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return result;
}

TEST(DocumentFile, SavesInTheBackgroundAsLzfseAndReadsBack) {
    const auto folder = freshFolder("lzfse");
    auto document = Document::make();
    document->shared()->pivoraState()->storeTotalDuration(12.5);
    document->updateChangeCount(Document::ChangeType::done);
    ASSERT_TRUE(document->isDocumentEdited());
    // Changes announced before the save are counted on later turns; let them land first.
    testing::drainMainQueue();

    ASSERT_FALSE(saveAndWait(*document, folder / "Scene.pivora"));
    EXPECT_EQ(document->fileURL(), (folder / "Scene.pivora").string());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->shared()->pivoraState()->values().currentDocumentName, "Scene");

    const auto bytes = readBytes(folder / "Scene.pivora");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "bvx");  // an LZFSE block header
    const auto archive = lzfseDecode(bytes);
    EXPECT_EQ(std::string(archive.begin(), archive.begin() + 8), "bplist00");

    auto reopened = Document::make();
    reopened->setFileURL((folder / "Scene.pivora").string());
    reopened->readFromURL((folder / "Scene.pivora").string(), Document::documentTypeName);
    EXPECT_DOUBLE_EQ(reopened->shared()->pivoraState()->totalDuration(), 12.5);
    EXPECT_EQ(reopened->shared()->pivoraState()->delegate(), reopened->shared());
}

TEST(DocumentFile, ReadsTheBareArchiveToo) {
    const auto folder = freshFolder("raw");
    auto document = Document::make();
    document->shared()->pivoraState()->storeTotalDuration(7);
    writeBytes(folder / "Raw.pivora", document->archiveState(Document::documentTypeName));

    auto reopened = Document::make();
    reopened->readFromURL((folder / "Raw.pivora").string(), Document::documentTypeName);
    EXPECT_DOUBLE_EQ(reopened->shared()->pivoraState()->totalDuration(), 7);
}

TEST(DocumentFile, SnapshotKeepsTheValuesOfItsMoment) {
    const auto folder = freshFolder("snapshot");
    auto document = Document::make();
    auto state = document->shared()->pivoraState();
    state->storeTotalDuration(4);
    ASSERT_TRUE(document->prepareSaveSnapshot());
    state->storeTotalDuration(9);  // an edit after the snapshot belongs to the next save
    std::thread writer([&] { document->writeToURL((folder / "Moment.pivora").string(), Document::documentTypeName); });
    writer.join();
    EXPECT_FALSE(document->hasPreparedSaveSnapshot());

    auto reopened = Document::make();
    reopened->readFromURL((folder / "Moment.pivora").string(), Document::documentTypeName);
    EXPECT_DOUBLE_EQ(reopened->shared()->pivoraState()->totalDuration(), 4);

    // A background write that finds no snapshot fails instead of writing something stale.
    std::optional<DocumentError> failure;
    std::thread second([&] {
        try {
            document->writeToURL((folder / "Again.pivora").string(), Document::documentTypeName);
        } catch (const DocumentError& error) {
            failure = error;
        }
    });
    second.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), DocumentError::Code::fileWriteUnknown);
    EXPECT_FALSE(fs::exists(folder / "Again.pivora"));
}

TEST(DocumentFile, UnreadableFilesFailAndKeepTheCurrentState) {
    const auto folder = freshFolder("corrupt");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto notAState = Document::make();
    const std::vector<Case> cases = {
        {"empty", {}},
        {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 'd', 'o', 'c'}},
        {"truncated lzfse", {'b', 'v', 'x', '2', 0x10, 0, 0}},
        {"plist without state", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x08}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / (std::string(c.name) + ".pivora");
        writeBytes(path, c.bytes);
        auto document = Document::make();
        auto before = document->shared()->pivoraState();
        before->storeTotalDuration(3);
        try {
            document->readFromURL(path.string(), Document::documentTypeName);
            ADD_FAILURE() << "reading succeeded";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.code(), DocumentError::Code::fileReadCorruptFile);
            EXPECT_NE(std::string(error.what()).find("isn't in the correct format"), std::string::npos);
        }
        EXPECT_EQ(document->shared()->pivoraState(), before);
        EXPECT_DOUBLE_EQ(before->totalDuration(), 3);
        const auto trail = CrashTrail::context();
        EXPECT_EQ(trail["phase"], "document.read_failed");
        EXPECT_EQ(trail["attributes"]["bytes"], c.bytes.size());
        EXPECT_EQ(readBytes(path), c.bytes);  // the file itself is left alone
    }
}

TEST(DocumentFile, TemplateChoiceDecidesTheExtension) {
    const auto folder = freshFolder("template");
    auto document = Document::make();
    document->dropdownSelectionChanged(std::string("Template"));
    ASSERT_FALSE(saveAndWait(*document, folder / "Look.pivora"));
    EXPECT_TRUE(fs::exists(folder / "Look.pivoratemplate"));
    EXPECT_FALSE(fs::exists(folder / "Look.pivora"));
    EXPECT_EQ(document->fileType(), Document::templateTypeName);

    // A later save keeps the choice; unknown titles and no title change nothing.
    document->dropdownSelectionChanged(std::string("Other"));
    document->dropdownSelectionChanged(std::nullopt);
    ASSERT_FALSE(saveAndWait(*document, folder / "Second.txt"));
    EXPECT_TRUE(fs::exists(folder / "Second.pivoratemplate"));

    document->dropdownSelectionChanged(std::string("Document"));
    ASSERT_FALSE(saveAndWait(*document, folder / "Third.pivoratemplate"));
    EXPECT_TRUE(fs::exists(folder / "Third.pivora"));
}

TEST(DocumentFile, FailedSaveLeavesThePreviousFile) {
    const auto folder = freshFolder("failedsave");
    auto document = Document::make();
    testing::drainMainQueue();
    auto missing = saveAndWait(*document, folder / "no such folder" / "Lost.pivora");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(document->fileURL());
    ASSERT_FALSE(saveAndWait(*document, folder / "Keep.pivora"));
    const auto before = readBytes(folder / "Keep.pivora");
    ASSERT_FALSE(before.empty());

    // The disk fills up before the first byte, half-way through, and just short of the end: a small
    // document fits in one buffered write, so only checking the final flush catches the last case.
    for (double part : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(part);
        document->shared()->pivoraState()->storeTotalDuration(30 + part);
        document->updateChangeCount(Document::ChangeType::done);
        testing::drainMainQueue();
        const size_t size = document->dataOfType(Document::documentTypeName).size();
        const rlim_t limit = part == 1.0 ? rlim_t(size - 1) : rlim_t(double(size) * part);
        std::optional<DocumentError> error;
        {
            testing::FileSizeLimit full(limit);
            error = saveAndWait(*document, folder / "Keep.pivora", Document::SaveOperation::save);
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), DocumentError::Code::fileWriteUnknown);
        EXPECT_NE(error->message().find("“Keep.pivora”"), std::string::npos) << error->message();
        EXPECT_EQ(readBytes(folder / "Keep.pivora"), before);
        EXPECT_TRUE(document->isDocumentEdited());
        // No temporary file is left beside the document.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    // With room again, the save goes through.
    ASSERT_FALSE(saveAndWait(*document, folder / "Keep.pivora", Document::SaveOperation::save));
    EXPECT_NE(readBytes(folder / "Keep.pivora"), before);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST(DocumentFile, OnlyPlainFilesOfABoundedSizeOpen) {
    const auto folder = freshFolder("special");
    ASSERT_EQ(::mkfifo((folder / "pipe.pivora").c_str(), 0600), 0);
    fs::create_directories(folder / "folder.pivora");
    fs::create_symlink("/dev/zero", folder / "zero.pivora");
    {
        // A sparse file: larger than the limit on paper, nothing on the disk.
        std::ofstream(folder / "huge.pivora").put('x');
        fs::resize_file(folder / "huge.pivora", Document::maximumFileBytes + 1);
    }
    struct Case {
        const char* name;
        const char* words;
    } cases[] = {
        {"pipe.pivora", "not a regular file"},
        {"folder.pivora", "is a folder"},
        {"zero.pivora", "not a regular file"},
        {"huge.pivora", "larger than"},
        {"missing.pivora", "no such file"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto path = (folder / each.name).string();
        const size_t before = DocumentController::shared().documents().size();
        try {
            DocumentController::shared().openDocument(path, false);
            ADD_FAILURE() << "opened";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.code(), DocumentError::Code::fileReadUnknown);
            EXPECT_NE(error.message().find(std::string("“") + each.name + "”"), std::string::npos) << error.message();
            EXPECT_NE(error.message().find(each.words), std::string::npos) << error.message();
        }
        EXPECT_EQ(DocumentController::shared().documents().size(), before);
    }
}

TEST(DocumentFile, WhileOpeningNothingIsWrittenOrMarked) {
    struct FakeOpening : DocumentOpeningHandle {
        bool cancelled = false;
        void cancel() override { cancelled = true; }
        std::shared_ptr<DocumentWindowControllerBase> presentedEditor() const override { return nullptr; }
        void showOpeningWindow() override {}
    };
    const auto folder = freshFolder("opening");
    auto document = Document::make();
    auto opening = std::make_shared<FakeOpening>();
    document->openingController = opening;
    auto error = saveAndWait(*document, folder / "No.pivora");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), DocumentError::Code::userCancelled);
    EXPECT_FALSE(fs::exists(folder / "No.pivora"));
    EXPECT_FALSE(document->prepareSaveSnapshot());

    document->shared()->notificationCenter()->post(NotificationName::documentWasChanged);
    testing::drainMainQueue();
    document->openingController.reset();
    testing::drainMainQueue();
    EXPECT_FALSE(document->isDocumentEdited());

    document->openingController = opening;
    document->close();
    EXPECT_TRUE(opening->cancelled);
    EXPECT_FALSE(document->openingController);
}

TEST(DocumentChanges, ChangeNotificationsMarkTheDocumentAndCountRevisions) {
    auto document = Document::make();
    auto center = document->shared()->notificationCenter();
    center->post(NotificationName::documentWasChanged);
    EXPECT_FALSE(document->isDocumentEdited());  // the change count moves on a later turn
    testing::drainMainQueue();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->automationRevision.get(), 1u);

    center->post(NotificationName::documentWasChanged, {}, UserInfo{{"affectsRenderedScene", false}});
    testing::drainMainQueue();
    EXPECT_EQ(document->automationRevision.get(), 1u);

    document->compositionMutationDepth = 1;
    center->post(NotificationName::documentWasChanged);
    testing::drainMainQueue();
    EXPECT_EQ(document->automationRevision.get(), 1u);

    // Cleared and autosaved changes leave the revision alone.
    document->compositionMutationDepth = 0;
    document->updateChangeCount(Document::ChangeType::cleared);
    document->updateChangeCount(Document::ChangeType::autosaved);
    EXPECT_EQ(document->automationRevision.get(), 1u);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST(DocumentAutosave, WaitsForTheCameraAndServesEveryRequestOnce) {
    auto document = Document::make();
    document->updateChangeCount(Document::ChangeType::done);
    auto& camera = document->shared()->userIsMovingCamera;
    camera = CameraInteraction::rotating;
    std::vector<int> calls;
    document->autosave(true, [&](const auto& error) { calls.push_back(error ? -1 : 1); });
    document->autosave(true, [&](const auto& error) { calls.push_back(error ? -2 : 2); });
    EXPECT_EQ(document->deferredAutosaveCount(), 2u);
    testing::drainMainQueue();
    EXPECT_TRUE(calls.empty());

    camera = CameraInteraction::notInteracting;
    ASSERT_TRUE(runUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    ASSERT_TRUE(document->autosavedContentsFileURL());
    EXPECT_TRUE(fs::exists(*document->autosavedContentsFileURL()));
    EXPECT_FALSE(document->fileURL());  // autosaves never become the user's file
    EXPECT_FALSE(document->hasUnautosavedChanges());
}

TEST(DocumentAutosave, ExplicitAutosaveRunsAtOnceAndCarriesTheDeferredOnes) {
    auto document = Document::make();
    document->updateChangeCount(Document::ChangeType::done);
    document->shared()->userIsMovingCamera = CameraInteraction::zooming;
    std::vector<int> calls;
    document->autosave(true, [&](const auto&) { calls.push_back(1); });
    document->autosave(false, [&](const auto&) { calls.push_back(2); });
    ASSERT_TRUE(runUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
}

TEST(DocumentClosing, ClosingCancelsDeferredAutosavesAndPostsOnce) {
    auto document = Document::make();
    document->updateChangeCount(Document::ChangeType::done);
    document->shared()->userIsMovingCamera = CameraInteraction::rotating;
    std::optional<DocumentError> received;
    document->autosave(true, [&](const auto& error) { received = error; });

    int willClose = 0;
    NotificationObserverBag bag;
    bag.observe(NotificationCenter::defaultCenter(), NotificationName::aDocumentWillClose,
                [&](const Notification& note) {
                    auto closing = note.objectAs<std::shared_ptr<Document>>();
                    if (closing && closing->get() == document.get()) ++willClose;
                });
    document->close();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->code(), DocumentError::Code::userCancelled);
    EXPECT_EQ(document->shared()->delegate(), nullptr);

    document->close();
    EXPECT_EQ(willClose, 1);
    EXPECT_EQ(CrashTrail::context()["phase"], "document.close_reentrant_ignored");

    // Once closing, autosaves and change counts are refused.
    std::optional<DocumentError> late;
    document->autosave(false, [&](const auto& error) { late = error; });
    ASSERT_TRUE(late);
    EXPECT_EQ(late->code(), DocumentError::Code::userCancelled);
}

TEST(DocumentController, RemembersRecentFilesAndReusesOpenDocuments) {
    const auto folder = freshFolder("recents");
    auto& controller = DocumentController::shared();
    controller.clearRecentDocuments();
    auto document = controller.openUntitledDocument(false);
    ASSERT_FALSE(saveAndWait(*document, folder / "One.pivora"));
    EXPECT_EQ(controller.recentDocumentURLs(), std::vector<std::string>{(folder / "One.pivora").string()});

    EXPECT_EQ(controller.openDocument((folder / "One.pivora").string(), false), document);
    document->close();
    EXPECT_EQ(controller.documentForURL((folder / "One.pivora").string()), nullptr);

    auto again = controller.openDocument((folder / "One.pivora").string(), false);
    EXPECT_NE(again, document);
    EXPECT_EQ(controller.frontDocument(), again);
    again->close();

    writeBytes(folder / "Bad.pivora", {1, 2, 3});
    EXPECT_THROW(controller.openDocument((folder / "Bad.pivora").string(), false), DocumentError);
    EXPECT_EQ(controller.documentForURL((folder / "Bad.pivora").string()), nullptr);
    controller.clearRecentDocuments();
    EXPECT_TRUE(controller.recentDocumentURLs().empty());
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

TEST(DocumentRevert, RereadsTheFileKeepingDelegateAndFailsLoudlyWhenItCannot) {
    const auto folder = testing::freshFolder("revert");
    auto document = Document::make();
    auto state = document->shared()->pivoraState();
    state->setArtboardLevitation(3);
    bool done = false;
    document->saveToURL((folder / "Back.pivora").string(), Document::documentTypeName, Document::SaveOperation::saveAs,
                        [&](const auto& error) {
                            EXPECT_FALSE(error);
                            done = true;
                        });
    ASSERT_TRUE(testing::runUntil([&] { return done; }));
    state->setArtboardLevitation(9);
    const auto delegate = state->delegate();

    document->revertToContentsOfURL((folder / "Back.pivora").string(), Document::documentTypeName);
    auto reverted = document->shared()->pivoraState();
    EXPECT_NE(reverted, state);
    EXPECT_EQ(reverted->values().artboardLevitation, 3);
    EXPECT_EQ(reverted->delegate(), delegate);
    EXPECT_EQ(reverted->values().exportUsage, state->values().exportUsage);

    // A file that no longer reads: the error reaches the caller and the state stays.
    std::ofstream(folder / "Back.pivora", std::ios::trunc) << "not a document";
    reverted->setArtboardLevitation(5);
    try {
        document->revertToContentsOfURL((folder / "Back.pivora").string(), Document::documentTypeName);
        ADD_FAILURE() << "a failed revert must not report success";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code(), DocumentError::Code::fileReadCorruptFile);
    }
    EXPECT_EQ(document->shared()->pivoraState(), reverted);
    EXPECT_EQ(reverted->values().artboardLevitation, 5);
}

}  // namespace
}  // namespace pivora
