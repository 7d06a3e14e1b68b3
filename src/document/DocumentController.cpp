#include "document/DocumentController.h"

#include <algorithm>
#include <filesystem>

#include "document/Document.h"
#include "document/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {
const char* kRecentsKey = "recentDocuments";

std::string normalised(const std::string& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}
}  // namespace

DocumentController& DocumentController::shared() {
    static DocumentController controller;
    return controller;
}

DocumentController::DocumentController() {
    closeObserver_ = NotificationCenter::defaultCenter()
                         ->addObserver(NotificationName::aDocumentWillClose,
                                       [this](const Notification& note) {
                                           if (auto document = note.objectAs<std::shared_ptr<Document>>()) {
                                               removeDocument(document->get());
                                           }
                                       })
                         .id;
    Document::savedToURL() = [this](const std::string& path) { noteNewRecentDocumentURL(path); };
}

DocumentController::~DocumentController() {
    NotificationCenter::defaultCenter()->removeObserver(ObserverToken{closeObserver_});
}

std::shared_ptr<Document> DocumentController::frontDocument() const {
    return documents_.empty() ? nullptr : documents_.front();
}

void DocumentController::bringToFront(const std::shared_ptr<Document>& document) {
    auto it = std::find(documents_.begin(), documents_.end(), document);
    if (it == documents_.end()) return;
    std::rotate(documents_.begin(), it, it + 1);
}

void DocumentController::addDocument(const std::shared_ptr<Document>& document) {
    if (std::find(documents_.begin(), documents_.end(), document) != documents_.end()) {
        bringToFront(document);
        return;
    }
    documents_.insert(documents_.begin(), document);
}

void DocumentController::removeDocument(const Document* document) {
    std::erase_if(documents_, [document](const auto& each) { return each.get() == document; });
}

std::shared_ptr<Document> DocumentController::documentForURL(const std::string& path) const {
    const std::string wanted = normalised(path);
    for (const auto& document : documents_) {
        if (document->fileURL() && normalised(*document->fileURL()) == wanted) return document;
    }
    return nullptr;
}

std::shared_ptr<Document> DocumentController::openUntitledDocument(bool display) {
    auto document = Document::make();
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

std::shared_ptr<Document> DocumentController::openDocument(const std::string& path, bool display) {
    if (auto open = documentForURL(path)) {
        bringToFront(open);
        if (display) open->showWindows();
        return open;
    }
    auto document = Document::make();
    const std::string file = normalised(path);
    document->setFileURL(file);
    document->setFileType(Document::typeForPath(file));
    document->readFromURL(file, document->fileType());
    addDocument(document);
    noteNewRecentDocumentURL(file);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

std::vector<std::string> DocumentController::recentDocumentURLs() const {
    auto stored = UserDefaults::standard().stringArrayForKey(kRecentsKey).value_or(std::vector<std::string>{});
    std::erase_if(stored, [](const std::string& path) {
        std::error_code error;
        return !fs::exists(path, error);
    });
    return stored;
}

void DocumentController::noteNewRecentDocumentURL(const std::string& path) {
    const std::string file = normalised(path);
    auto stored = UserDefaults::standard().stringArrayForKey(kRecentsKey).value_or(std::vector<std::string>{});
    std::erase(stored, file);
    stored.insert(stored.begin(), file);
    if (stored.size() > maximumRecentDocumentCount) stored.resize(maximumRecentDocumentCount);
    UserDefaults::standard().setStringArray(kRecentsKey, stored);
}

void DocumentController::removeRecentDocumentURL(const std::string& path) {
    auto stored = UserDefaults::standard().stringArrayForKey(kRecentsKey).value_or(std::vector<std::string>{});
    if (std::erase(stored, normalised(path)) == 0) return;
    UserDefaults::standard().setStringArray(kRecentsKey, stored);
}

void DocumentController::clearRecentDocuments() { UserDefaults::standard().removeObject(kRecentsKey); }

void DocumentController::setAutosavingDelay(double seconds) { Document::autosavingDelay() = seconds; }
double DocumentController::autosavingDelay() const { return Document::autosavingDelay(); }

}  // namespace pivora
