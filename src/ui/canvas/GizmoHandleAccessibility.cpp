#include "ui/canvas/GizmoHandleAccessibility.h"

#include "canvas/gizmo/TransformGizmoOverlayModel.h"
#include "ui/canvas/TransformGizmoOverlayView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLocale>
#include <QPointer>

#include <map>

namespace pivora {

namespace {

constexpr double kAdjustFactor = 1.05;

// One handle of the selected prop, by its place in the overlay: the edge handles (midpoints) in
// the snapshot's order, then the corner handles.
class PropHandleAccessible final : public QAccessibleInterface,
                                   public QAccessibleActionInterface,
                                   public QAccessibleValueInterface {
public:
    PropHandleAccessible(TransformGizmoOverlayView* view, int index) : m_view(view), m_index(index) {}

    bool isValid() const override { return corner() || midpoint(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view && m_view->window() ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text kind) const override {
        const auto bounds = propBounds();
        if (!bounds) return {};
        const QString name = QString::fromStdString(bounds->objectName);
        if (const auto* m = midpoint()) {
            switch (kind) {
            case QAccessible::Name: return QStringLiteral("%1 of %2").arg(axisWord(m->axis), name);
            case QAccessible::Value: return QLocale().toString(m->dimension, 'g', 4);
            case QAccessible::UserText: return QStringLiteral("prop-stretch-edge-%1").arg(m->id.identifier());
            default: return {};
            }
        }
        const auto* c = corner();
        if (!c) return {};
        const int number = int(c->id);
        switch (kind) {
        case QAccessible::Name: return QStringLiteral("Scale %1, corner %2").arg(name).arg(number + 1);
        case QAccessible::Value: return QLocale().toString(bounds->scale, 'g', 4);
        case QAccessible::UserText: return QStringLiteral("prop-scale-corner-%1").arg(number);
        default: return {};
        }
    }
    QRect rect() const override {
        std::optional<glm::dvec2> point;
        if (const auto* m = midpoint()) point = m->point;
        else if (const auto* c = corner()) point = c->point;
        if (!point || !m_view) return {};
        const QPoint centre = m_view->mapToGlobal(QPoint(int(std::lround(point->x)), int(std::lround(point->y))));
        return {centre.x() - 10, centre.y() - 10, 20, 20};
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    // Increase and decrease stretch or scale the prop once; other actions, or no installed
    // adjustment, do nothing.
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        auto model = m_view ? m_view->model() : nullptr;
        if (!model) return;
        const double factor = name == increaseAction() ? kAdjustFactor : name == decreaseAction() ? 1 / kAdjustFactor : 0;
        if (factor == 0) return;
        if (const auto* m = midpoint()) {
            const auto edge = m->id;
            const auto axis = m->axis;
            if (model->adjustPropStretch) model->adjustPropStretch(edge, axis, factor);
        } else if (const auto* c = corner()) {
            const auto id = c->id;
            if (model->adjustPropScale) model->adjustPropScale(id, factor);
        }
    }

    QVariant currentValue() const override {
        if (const auto* m = midpoint()) return m->dimension;
        const auto bounds = propBounds();
        return bounds && corner() ? QVariant(bounds->scale) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return 0.01; }
    QVariant minimumStepSize() const override { return {}; }

private:
    static QString axisWord(TransformGizmoAxis axis) {
        switch (axis) {
        case TransformGizmoAxis::x: return QStringLiteral("Width");
        case TransformGizmoAxis::y: return QStringLiteral("Height");
        case TransformGizmoAxis::z: return QStringLiteral("Depth");
        }
        return {};
    }
    const TransformGizmoPropBounds* bounds() const {
        auto model = m_view ? m_view->model() : nullptr;
        if (!model) return nullptr;
        const auto& bounds = model->snapshot.get().propBounds;
        return bounds ? &*bounds : nullptr;
    }
    std::optional<TransformGizmoPropBounds> propBounds() const {
        const auto* b = bounds();
        return b ? std::optional<TransformGizmoPropBounds>(*b) : std::nullopt;
    }
    const TransformGizmoPropMidpoint* midpoint() const {
        const auto* b = bounds();
        return b && m_index < int(b->midpoints.size()) ? &b->midpoints[size_t(m_index)] : nullptr;
    }
    const TransformGizmoPropBounds::Corner* corner() const {
        const auto* b = bounds();
        if (!b) return nullptr;
        const int index = m_index - int(b->midpoints.size());
        return index >= 0 && index < int(b->corners.size()) ? &b->corners[size_t(index)] : nullptr;
    }

    QPointer<TransformGizmoOverlayView> m_view;
    int m_index;
};

// The overlay: a pane whose children are the prop handles shown now.
class GizmoOverlayAccessible final : public QAccessibleWidget {
public:
    explicit GizmoOverlayAccessible(TransformGizmoOverlayView* view) : QAccessibleWidget(view, QAccessible::Pane) {}

    int childCount() const override {
        auto model = overlay()->model();
        const auto& bounds = model ? model->snapshot.get().propBounds : std::nullopt;
        return bounds ? int(bounds->midpoints.size() + bounds->corners.size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto& id = m_children[index];
        if (!id) id = QAccessible::registerAccessibleInterface(new PropHandleAccessible(overlay(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : m_children)
            if (QAccessible::accessibleInterface(id) == child) return index;
        return -1;
    }
    ~GizmoOverlayAccessible() override {
        for (const auto& [index, id] : m_children) QAccessible::deleteAccessibleInterface(id);
    }

private:
    TransformGizmoOverlayView* overlay() const { return static_cast<TransformGizmoOverlayView*>(widget()); }
    mutable std::map<int, QAccessible::Id> m_children;
};

QAccessibleInterface* overlayAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("pivora::TransformGizmoOverlayView") && object && object->isWidgetType())
        return new GizmoOverlayAccessible(static_cast<TransformGizmoOverlayView*>(object));
    return nullptr;
}

}  // namespace

void installGizmoHandleAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(overlayAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace pivora
