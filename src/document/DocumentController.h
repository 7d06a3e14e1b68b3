// The application's list of open documents and of recently used document files. It makes new and
// opened documents, keeps them (front-most first) until they close, and remembers every file opened or
// saved in the recent-documents list (user default "recentDocuments", newest first, at most 10).
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Document;

class DocumentController {
public:
    static DocumentController& shared();
    DocumentController();
    ~DocumentController();

    static constexpr size_t maximumRecentDocumentCount = 10;

    // Open documents, front-most first.
    const std::vector<std::shared_ptr<Document>>& documents() const { return documents_; }
    std::shared_ptr<Document> frontDocument() const;
    void bringToFront(const std::shared_ptr<Document>& document);
    void addDocument(const std::shared_ptr<Document>& document);
    void removeDocument(const Document* document);
    std::shared_ptr<Document> documentForURL(const std::string& path) const;

    // A new untitled document, added (and with display, given its windows and shown).
    std::shared_ptr<Document> openUntitledDocument(bool display);
    // The document of the file: the open one when the file is already open, else read anew (throws
    // DocumentError when it cannot be read; nothing is added then).
    std::shared_ptr<Document> openDocument(const std::string& path, bool display);

    std::vector<std::string> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const std::string& path);
    void removeRecentDocumentURL(const std::string& path);
    void clearRecentDocuments();

    void setAutosavingDelay(double seconds);
    double autosavingDelay() const;

private:
    std::vector<std::shared_ptr<Document>> documents_;
    uint64_t closeObserver_ = 0;
};

}  // namespace pivora
