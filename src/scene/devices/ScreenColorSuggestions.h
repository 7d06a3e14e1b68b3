// ScreenColorSuggestions: the colours of the stills on a document's screens, offered as swatches in
// its colour wells. The document state makes one per document and hands it the palette requests of
// its shown devices (each device's own request before those of its additional screens) whenever a
// screen's still changes; this object publishes their palettes as they arrive and merges them into
// one ordered list of at most sixteen colours. Main thread only.
#pragma once

#include "platform/foundation/Published.h"
#include "scene/devices/ScreenImagePalette.h"
#include "state/services/StateServices.h"

#include <memory>
#include <vector>

namespace pivora {

class ScreenColorSuggestions final : public StateScreenColorSuggestions,
                                     public ObservableObject,
                                     public std::enable_shared_from_this<ScreenColorSuggestions> {
public:
    static std::shared_ptr<ScreenColorSuggestions> make() { return std::make_shared<ScreenColorSuggestions>(); }
    ~ScreenColorSuggestions() override;

    // The results of `requests` that have one, in their order; republished on every change.
    Published<std::vector<ScreenImagePalette>> palettes{this};
    const std::vector<std::shared_ptr<ScreenImagePaletteRequest>>& requests() const { return m_requests; }

    // Takes the requests (repeats dropped, first place kept), starts them and observes them; an
    // unchanged list changes nothing.
    void update(const std::vector<std::shared_ptr<const ScreenImagePaletteRequest>>& requests) override;
    // The merged swatches: interleaved by suggestion rank, near-duplicates dropped, the first 16
    // kept, ordered by hue sector (greys last), then lightness.
    std::vector<Color> colors() const;

private:
    void paletteDidArrive(const ScreenImagePaletteRequest* request);
    void republish();
    std::vector<std::shared_ptr<ScreenImagePaletteRequest>> m_requests;
};

// The table the document state uses to make each document's suggestions object.
void installScreenColorSuggestions();

}  // namespace pivora
