// What a document needs from the window controllers it makes and the opening window that may be
// loading it. The application's WindowController and DocumentOpeningWindowController derive from these;
// the document keeps them without knowing their widgets.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/graphics/ImageRef.h"

namespace pivora {

class Document;
class Shared;
class Keyframe;

class DocumentWindowControllerBase {
public:
    virtual ~DocumentWindowControllerBase() = default;

    std::weak_ptr<Document> document;

    virtual std::shared_ptr<Shared> shared() const = 0;
    // Points the controller at its hub; when it had none before, it binds its views to it.
    virtual void setShared(const std::shared_ptr<Shared>& shared) = 0;
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    virtual bool hasWindow() const = 0;
    virtual void setExcludedFromWindowsMenu(bool excluded) = 0;
    // Releases the document's observers and resources once; later calls do nothing.
    virtual void prepareForDocumentClose() = 0;
    virtual bool didPrepareForDocumentClose() const = 0;
    // The canvas's camera as shown now, as a camera keyframe; nullptr without a canvas.
    virtual std::shared_ptr<Keyframe> cameraKeyframeFromPresentation() { return nullptr; }
    // After a revert: the canvas adopts the devices' label stores and re-attaches their labels.
    virtual void reattachSceneLabels() {}

    // Whether the window has its canvas (show and render needs it).
    virtual bool hasCanvas() const { return false; }
    // Renders the canvas from its current point of view, without transparent background, at the size
    // the saved snapshot settings give the canvas; completes on the main queue with the picture or the
    // failure. Only called when hasCanvas() answers true.
    virtual void makeCanvasSnapshot(std::function<void(std::exception_ptr, const ImageRef&)> completion) {
        completion(std::make_exception_ptr(std::runtime_error("This window has no canvas.")), nullptr);
    }
    // Makes the window key and orders it to the front, whatever application is active.
    virtual void bringWindowToFront() { showWindow(); }
    // Expands the inspector column and shows the format sidebar in it; nothing without one.
    virtual void showFormatInspector() {}
};

// The opening window while it loads a document.
class DocumentOpeningHandle {
public:
    virtual ~DocumentOpeningHandle() = default;
    virtual void cancel() = 0;
    // The editor the opening made for the document, if any.
    virtual std::shared_ptr<DocumentWindowControllerBase> presentedEditor() const = 0;
    // Shows the opening's own loading window.
    virtual void showOpeningWindow() = 0;
};

}  // namespace pivora
