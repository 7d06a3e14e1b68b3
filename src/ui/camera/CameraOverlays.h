// The canvas's camera overlays.
//
// `CameraControlView` covers the canvas: it draws the yellow alignment guides of a move-button drag,
// the capsule control bar at the bottom centre (move and zoom buttons, and the desktop shortcut; the
// bar swallows every click, drag and scroll that lands on it) and, while a camera gesture runs, a
// hint naming the key that changes it. `FocusOverlayView` is shown while the focus blur tool is open: a click or drag sets
// the focus point, a ring marks it, and a card offers the depth-of-field switch and the blur amount.
// Both observe the document hub and state and keep no state of their own.
#pragma once

#include "canvas/camera/CameraControllers.h"
#include "canvas/camera/TranslationModel.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace pivora {

class ControlButton;
class InspectorField;
class PivoraState;
struct CameraEditorCanvas;

// The hint shown for a camera gesture; empty for none.
QString cameraInteractionHint(CameraInteraction interaction);

class CameraControlView : public QWidget {
    Q_OBJECT
public:
    // `mover` moves the camera for the bar's buttons.
    CameraControlView(std::shared_ptr<Shared> shared, std::shared_ptr<CameraMover> mover, QWidget* parent = nullptr);
    ~CameraControlView() override;

    // Which guides show (fractions of the canvas width and height): the middle while a move-button
    // drag holds the camera at the centre on that axis.
    void setGuides(bool vertical, bool horizontal);
    // Moves the camera node back to x = 0 and y = 0, keeping its distance.
    void recentreCamera();
    QString hintText() const;
    QWidget* bar() const { return m_bar; }
    // The "Desktop" shortcut: for the selected device (or the only one shown) when its model has a
    // computer or monitor screen and the scene has assembled. It makes room in the bar 300 ms after
    // that holds (and no sheet is open on the window), fades in 450 ms later, and opens the device's
    // desktop settings in the format sidebar. Until it has faded in it is disabled and transparent.
    QPushButton* desktopButton() const { return m_desktop; }
    bool desktopShortcutReservesSpace() const;
    bool desktopShortcutIsVisible() const { return m_desktopVisible; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshHint();
    void refreshDesktopShortcut();
    void desktopShortcutStep();
    void setDesktopShortcut(bool reservesSpace, bool visible);
    void openDesktopSettings();
    std::weak_ptr<Shared> m_shared;
    std::shared_ptr<CameraMover> m_mover;
    QWidget* m_bar = nullptr;
    QLabel* m_hint = nullptr;
    bool m_verticalGuide = false;
    bool m_horizontalGuide = false;
    AnyCancellable m_interaction;
    AnyCancellable m_guides;
    AnyCancellable m_stateChanges;
    QPushButton* m_desktop = nullptr;
    QGraphicsOpacityEffect* m_desktopOpacity = nullptr;
    QTimer* m_desktopTimer = nullptr;
    // The device the shortcut is for (none: hidden), and where its appearance has got to.
    std::optional<std::string> m_desktopDevice;
    enum class DesktopStep { waitingForSheet, reserving, revealing } m_desktopStep = DesktopStep::waitingForSheet;
    bool m_desktopVisible = false;
    // The running button drag: its steps so far and the time since the last one.
    DragDeltas m_deltas;
    QElapsedTimer m_dragClock;
};

class FocusOverlayView : public QWidget {
    Q_OBJECT
public:
    FocusOverlayView(std::shared_ptr<PivoraState> state, std::shared_ptr<CameraEditorCanvas> canvas,
                     double focusRingSize = 80, double focusInspectorSpacing = 8, QWidget* parent = nullptr);
    ~FocusOverlayView() override;

    // The ring's centre: the chosen point, or the overlay's centre.
    QPointF focusPoint() const;
    QRectF ringRect() const;
    void close();
    void refresh();
    QCheckBox* focusBlurSwitch() const { return m_switch; }
    InspectorField* blurField() const { return m_blur; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setPoint(QPointF point);
    void placeCentreIfUnset();
    void placeBlurField();
    std::weak_ptr<PivoraState> m_state;
    std::shared_ptr<CameraEditorCanvas> m_canvas;
    double m_ringSize;
    double m_spacing;
    QWidget* m_card = nullptr;
    QCheckBox* m_switch = nullptr;
    InspectorField* m_blur = nullptr;
    AnyCancellable m_stateChanges;
};

}  // namespace pivora
