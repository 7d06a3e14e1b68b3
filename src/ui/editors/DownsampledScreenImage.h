// The still-image preview of the sidebar's media cards. Screen pictures can be full-resolution
// screenshots, so the card draws a copy of at most 800 pixels on its longer side, fitted into the
// box with its proportions kept and clipped to a rounded rectangle. The copy is made once per image
// object, one turn after the image is set (until then nothing is drawn); a newer image set before
// that turn wins. Main thread only.
#pragma once

#include "platform/graphics/ImageRef.h"

#include <QWidget>

namespace pivora {

class DownsampledScreenImage : public QWidget {
public:
    explicit DownsampledScreenImage(double cornerRadius = 6, QWidget* parent = nullptr);

    // A different object starts a new reduction; the same object again does nothing.
    void setImage(const ImageRef& image);
    const ImageRef& image() const { return m_image; }
    // The picture drawn: null until the reduction has run.
    const ImageRef& thumbnail() const { return m_thumbnail; }

    // The image itself when its longer side is 800 points or less, or its bitmap 800 pixels or less;
    // otherwise a copy whose longer side is 800 pixels (sides truncated to whole pixels).
    static ImageRef downsample(const ImageRef& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
    ImageRef m_image;
    ImageRef m_thumbnail;
    int m_generation = 0;
};

}  // namespace pivora
