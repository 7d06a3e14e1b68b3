// The canvas's part in the first-run demo of the application: at the demo's placeholder step the
// first device shows the onboarding placeholder (undoable) and the window gives a small nudge; at
// its end the demo's pop-up shows, the window's movie button is asked to bounce and the demo is
// remembered as seen ("oobe.hsoseq"). Main thread.
#pragma once

namespace pivora {

class DocumentCanvas;

// What the demo shows over the window; the canvas only opens its pop-up.
struct OOBESeqViewModel {
    bool popUpVisible = false;
};

// The two steps the demo hands to its delegate.
class OOBESeqDelegate {
public:
    virtual ~OOBESeqDelegate() = default;
    virtual void showOnboardingStepPlaceholder() = 0;
    virtual void finishOnboardingSequence(OOBESeqViewModel& model) = 0;
};

// The canvas of a document window as the demo's delegate.
class CanvasOnboardingSteps final : public OOBESeqDelegate {
public:
    explicit CanvasOnboardingSteps(DocumentCanvas& canvas) : m_canvas(canvas) {}
    void showOnboardingStepPlaceholder() override;
    // Without a window or its window controller only the pop-up shows.
    void finishOnboardingSequence(OOBESeqViewModel& model) override;

private:
    DocumentCanvas& m_canvas;
};

}  // namespace pivora
