// Saves a document through its real save path and waits for the save to finish.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <optional>
#include <string>

#include "document/Document.h"

namespace pivora::testing {

// The save's error message, "" when it succeeded, none when it did not finish within the time.
inline std::optional<std::string> saveDocumentAndWait(Document& document, const std::filesystem::path& file,
                                                      Document::SaveOperation operation = Document::SaveOperation::saveTo,
                                                      int milliseconds = 15000) {
    bool done = false;
    std::string failure;
    document.saveToURL(file.string(), Document::documentTypeName, operation,
                       [&](const std::optional<DocumentError>& error) {
                           if (error) failure = error->message();
                           done = true;
                       });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    if (!done) return std::nullopt;
    return failure;
}

}  // namespace pivora::testing
