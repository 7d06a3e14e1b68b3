// The small outlined "CINEMA" button among the canvas's size controls. It switches the rendered view
// on and off; where the path tracer cannot start it is enabled only while the view is on (to switch
// it off), and its tool tip says why. It mirrors the document's `renderedViewEnabled`: a click
// that the document refuses puts the button back. Main thread only.
#pragma once

#include <QPushButton>

#include <memory>

namespace pivora {

class Shared;

class CinemaButton : public QPushButton {
    Q_OBJECT
public:
    explicit CinemaButton(QWidget* parent = nullptr);

    // The document whose rendered view the button shows and switches.
    void setShared(const std::weak_ptr<Shared>& shared);
    // Checked while the rendered view is on; enabled while it can be switched.
    void refresh();
    // Opacity of the label colour while enabled, off and not pressed.
    static constexpr double kIdleAlpha = 0.5;
    // The outline and title colour for the button's state.
    QColor drawingColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    std::weak_ptr<Shared> shared_;
};

}  // namespace pivora
