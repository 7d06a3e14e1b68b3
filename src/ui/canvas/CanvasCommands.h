// The canvas's commands as the document window runs them: dropping files, paste and copy, the
// scene background from the clipboard, clearing every screen, the canvas size (custom sizes and the
// aspect flip), sets of snapshots and the rendered view. Each reads the window's
// document through its hub, asks the user where a command needs an answer (a size, a folder), and
// tells the user in one sentence when something cannot be done; nothing changes then.
//
// Prompts and messages go through replaceable functions so that tests can answer them. Main thread.
#pragma once

#include "canvas/operations/CanvasDropAndPaste.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class QMimeData;

namespace pivora {

class Shared;
class MultiSnapshotRun;
enum class AspectCategory : std::int64_t;

struct CanvasCommands {
    // Shows a message over the window (an alert by default).
    static std::function<void(QWidget* window, const QString& title, const QString& text)>& message();
    // Asks for a line of text: the prompt's message, informative text and prefilled answer; none when
    // cancelled.
    static std::function<std::optional<QString>(QWidget* window, const QString& message, const QString& informative,
                                                const QString& text)>&
    promptForText();
    // Asks for a folder; none when cancelled.
    static std::function<std::optional<QString>(QWidget* window, const QString& message, const QString& prompt)>&
    chooseFolder();

    // Files dropped on the canvas: one file lands on the target (none: beside the devices); several
    // start a snapshot run for the pictures among them, which `run` receives.
    static void dropFiles(const std::shared_ptr<Shared>& shared, QWidget* window, const std::vector<std::string>& paths,
                          const std::optional<DropTarget>& target,
                          std::shared_ptr<MultiSnapshotRun>* run = nullptr);
    // What the clipboard holds, as the canvas reads it.
    static PasteboardContents pasteboardContents(const QMimeData* data);
    static void paste(const std::shared_ptr<Shared>& shared, QWidget* window, const PasteboardContents& contents);
    static void pasteSceneBackground(const std::shared_ptr<Shared>& shared, QWidget* window,
                                     const PasteboardContents& contents);
    // Renders the canvas and puts the picture on the clipboard; with `notify` a desktop notice says
    // so. False (after telling the user why) when the render failed.
    static bool copyRender(const std::shared_ptr<Shared>& shared, QWidget* window, bool notify);
    static void clearAllScreens(const std::shared_ptr<Shared>& shared);
    // Asks for a custom canvas size; whether the canvas changed.
    static bool chooseCustomSize(const std::shared_ptr<Shared>& shared, QWidget* window);
    static void flipAspect(const std::shared_ptr<Shared>& shared);
    // One still per preset of the category into a folder (asked for when none is given); whether
    // every still was written.
    static bool saveAspectSnapshotSet(const std::shared_ptr<Shared>& shared, QWidget* window, AspectCategory category,
                                      std::optional<std::string> folder = std::nullopt,
                                      std::optional<std::string> suffix = std::nullopt);
    static void toggleRenderedView(const std::shared_ptr<Shared>& shared);
};

}  // namespace pivora
