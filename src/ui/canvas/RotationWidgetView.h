// The rotation widget: a small cross of seven buttons over the canvas that turns the camera rig in
// steps (upper and lower dots about x, left and right dots about y, the two arrows about z, the
// centre dot back to zero; Shift for the fine step). Each press is one step of the window's
// `RotationModel`; holding does not repeat. The pointer over a button brightens it.
#pragma once

#include "canvas/camera/RotationModel.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace pivora {

class RotationWidgetView final : public QWidget {
    Q_OBJECT
public:
    explicit RotationWidgetView(QWidget* parent = nullptr);
    void setModel(const std::shared_ptr<RotationModel>& model);
    QSize sizeHint() const override;
    // The button under a point of the widget, none between buttons.
    std::optional<RotationType> buttonAt(QPointF point) const;
    QRectF buttonRect(RotationType type) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::weak_ptr<RotationModel> m_model;
    std::optional<RotationType> m_over;
};

}  // namespace pivora
