// Document windows in tests, as the application's start-up makes them: the wiring main installs, a
// document's window and canvas, and whether its scene has finished assembling.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "app/WindowController.h"
#include "app/tests/ModalDriver.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "model/scene/SceneAssemblyProgress.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/canvas/DocumentCanvas.h"
#include "ui/shell/StartWindow.h"

namespace pivora::testing {

inline WindowController* windowOf(const std::shared_ptr<Document>& document) {
    return dynamic_cast<WindowController*>(document->shared()->windowController().get());
}

inline DocumentCanvas* documentCanvasOf(const std::shared_ptr<Document>& document) {
    auto* window = windowOf(document);
    return window ? window->documentCanvas() : nullptr;
}

inline std::shared_ptr<CanvasViewController> canvasOf(const std::shared_ptr<Document>& document) {
    auto* canvas = documentCanvasOf(document);
    return canvas ? canvas->controller() : nullptr;
}

// The window's menu item of that identifier, validated as when its menu opens; null when none has it.
inline QAction* validatedMenuItem(WindowController* window, const QString& identifier) {
    auto* bar = window->window()->menuBar();
    auto* item = bar->findChild<QAction*>(identifier);
    for (auto* menu : bar->findChildren<QMenu*>())
        if (item && menu->actions().contains(item)) emit menu->aboutToShow();
    return item;
}

// Whether the document's canvas holds its assembled scene.
inline bool assembled(const std::shared_ptr<Document>& document) {
    auto canvas = canvasOf(document);
    return canvas && canvas->isSceneAssembled() &&
           document->shared()->pivoraState()->values().sceneAssemblyProgress == SceneAssemblyProgress::didFinish;
}

// Saves the document through the save panel as folder/name.pivora, closes it and opens that file
// again; null when saving or opening fails.
inline std::shared_ptr<Document> saveCloseAndReopen(AppDelegate& delegate, const std::shared_ptr<Document>& document,
                                                    const std::filesystem::path& folder, const std::string& name) {
    {
        ModalDriver driver({ModalDriver::filePanel(QString::fromStdString((folder / name).string()))});
        bool saved = false;
        delegate.saveDocument(document, true, [&](bool ok) { saved = ok; });
        if (!runUntil([&] { return saved; })) return nullptr;
    }
    delegate.closeDocument(document);
    drainMainQueue();
    return delegate.openDocumentFile((folder / (name + ".pivora")).string());
}

// The application as main starts it, past its first launch; every document is closed afterwards.
class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The canvas's messages are kept for the test to read: a modal box would wait for a click
        // that never comes, most of all one raised while TearDown closes the documents.
        savedMessage = CanvasCommands::message();
        CanvasCommands::message() = [this](QWidget*, const QString& title, const QString& text) {
            canvasMessages.push_back(title.isEmpty() ? text : title + ": " + text);
        };
        UserDefaults::standard().setDouble("firstLaunch", 10.0);
        installApplicationWiring();
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
    }
    void TearDown() override {
        closeAlerts();
        while (!DocumentController::shared().documents().empty()) {
            DocumentController::shared().documents().front()->close();
            drainMainQueue();
        }
        delegate.reset();
        drainMainQueue();
        CanvasCommands::message() = savedMessage;
    }
    // New Document from the start window, once its scene has assembled; null when either fails.
    std::shared_ptr<Document> newAssembledDocument() {
        delegate->showStartWindow();
        delegate->splashWindowController()->findChild<QPushButton*>("newDocumentButton")->click();
        auto document = DocumentController::shared().frontDocument();
        if (!document || !runUntil([&] { return assembled(document); })) return nullptr;
        return document;
    }
    std::unique_ptr<AppDelegate> delegate;
    std::vector<QString> canvasMessages;

private:
    std::function<void(QWidget*, const QString&, const QString&)> savedMessage;
};

}  // namespace pivora::testing
