// Show and render: what the design-tool bridge asks of the documents. A flat screen image, an exploded
// artboard or a phone photo is put on a named device scene (the front document when it shows that
// scene, else a new document made from the catalogue scene) and the canvas renders the finished
// mock-up, which goes back to the plug-in. The operations themselves are `Document::showAndRender`
// and its steps (Document.h); this header holds what is shown and how it is put on the state.
#pragma once

#include <string>
#include <variant>

#include "platform/foundation/Error.h"
#include "platform/graphics/ImageRef.h"
#include "state/neighbours/NeighbourTypes.h"

namespace pivora {

class PivoraState;

struct ShowAndRenderContent {
    std::variant<SketchArtboard, ImageRef> value;

    static ShowAndRenderContent artboard(SketchArtboard design) { return {std::move(design)}; }
    static ShowAndRenderContent image(ImageRef picture) { return {std::move(picture)}; }
    bool isArtboard() const { return std::holds_alternative<SketchArtboard>(value); }
};

// A downloaded scene whose file holds no readable document state.
class ModelLoadingError : public Error {
public:
    enum class Code { invalidPivoraState };
    explicit ModelLoadingError(Code code)
        : Error("The scene's file could not be read. Download the scene again or choose another one."), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

// Puts content on the state: an image becomes the screen contents of the first shown device that is not
// a prop (undoable as "Set Device Screen Contents"; nothing without such a device); an artboard becomes
// the state's artboard (undoable as "Apply Artboard"). Observers are then nudged to redraw.
void showContent(PivoraState& state, const ShowAndRenderContent& content);

// The stored sidebar panels (user default "sbpanels") with the device-style panel expanded.
void expandDeviceStyleSidebarPanel();

}  // namespace pivora
