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

// One corner handle of the selected prop, by its place in the snapshot's corner list.
class CornerHandleAccessible final : public QAccessibleInterface,
                                     public QAccessibleActionInterface,
                                     public QAccessibleValueInterface {
public:
    CornerHandleAccessible(TransformGizmoOverlayView* view, int index) : m_view(view), m_index(index) {}

    bool isValid() const override { return corner() != nullptr; }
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
        const auto* c = corner();
        const auto bounds = propBounds();
        if (!c || !bounds) return {};
        const int number = int(c->id);
        switch (kind) {
        case QAccessible::Name:
            return QStringLiteral("Scale %1, corner %2").arg(QString::fromStdString(bounds->objectName)).arg(number + 1);
        case QAccessible::Value: return QLocale().toString(bounds->scale, 'g', 4);
        case QAccessible::UserText: return QStringLiteral("prop-scale-corner-%1").arg(number);
        default: return {};
        }
    }
    QRect rect() const override {
        const auto* c = corner();
        if (!c || !m_view) return {};
        const QPoint centre = m_view->mapToGlobal(QPoint(int(std::lround(c->point.x)), int(std::lround(c->point.y))));
        return {centre.x() - 10, centre.y() - 10, 20, 20};
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    // Increase and decrease scale the prop once; other actions, or no installed adjustment, do nothing.
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        const auto* c = corner();
        auto model = m_view ? m_view->model() : nullptr;
        if (!c || !model || !model->adjustPropScale) return;
        const auto id = c->id;
        if (name == increaseAction()) model->adjustPropScale(id, kAdjustFactor);
        else if (name == decreaseAction()) model->adjustPropScale(id, 1 / kAdjustFactor);
    }

    QVariant currentValue() const override {
        const auto bounds = propBounds();
        return bounds ? QVariant(bounds->scale) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return 0.01; }
    QVariant minimumStepSize() const override { return {}; }

private:
    std::optional<TransformGizmoPropBounds> propBounds() const {
        auto model = m_view ? m_view->model() : nullptr;
        return model ? model->snapshot.get().propBounds : std::nullopt;
    }
    const TransformGizmoPropBounds::Corner* corner() const {
        auto model = m_view ? m_view->model() : nullptr;
        if (!model) return nullptr;
        const auto& bounds = model->snapshot.get().propBounds;
        return bounds && m_index < int(bounds->corners.size()) ? &bounds->corners[size_t(m_index)] : nullptr;
    }

    QPointer<TransformGizmoOverlayView> m_view;
    int m_index;
};

// The overlay: a pane whose children are the corner handles shown now.
class GizmoOverlayAccessible final : public QAccessibleWidget {
public:
    explicit GizmoOverlayAccessible(TransformGizmoOverlayView* view) : QAccessibleWidget(view, QAccessible::Pane) {}

    int childCount() const override {
        auto model = overlay()->model();
        const auto& bounds = model ? model->snapshot.get().propBounds : std::nullopt;
        return bounds ? int(bounds->corners.size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto& id = m_children[index];
        if (!id) id = QAccessible::registerAccessibleInterface(new CornerHandleAccessible(overlay(), index));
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
