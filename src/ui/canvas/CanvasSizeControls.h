// The controls under the canvas that set its shape: the canvas size chooser (a button titled with the
// current aspect, whose menu lists the built-in sizes by category, a custom size and the flip) and
// the "CINEMA" rendered-view toggle. They mirror the document: the chooser's title follows every
// change of the aspect ratio, undo included. The canvas owns them. Main thread only.
#pragma once

#include <QWidget>

#include <memory>

#include "platform/foundation/NotificationCenter.h"

class QToolButton;

namespace pivora {

class CinemaButton;
class Shared;

class CanvasSizeControls : public QWidget {
    Q_OBJECT
public:
    explicit CanvasSizeControls(QWidget* parent = nullptr);
    ~CanvasSizeControls() override;

    void setShared(const std::shared_ptr<Shared>& shared);
    QToolButton* aspectChooser() const { return chooser_; }
    CinemaButton* cinemaButton() const { return cinema_; }
    // Retitles the chooser after the document's aspect ratio.
    void updateAspectChooserTitle();

private:
    void rebuildMenu();

    std::weak_ptr<Shared> shared_;
    QToolButton* chooser_ = nullptr;
    CinemaButton* cinema_ = nullptr;
    NotificationObserverBag observers_;
};

}  // namespace pivora
