// GridLayoutView: the editor of the grid arrangement in the multi-device arrangement panel. It edits
// a `GridLayoutSettings` through a binding (a getter and a setter) and calls back after every change
// and at the start and end of every field drag; it places nothing itself. The panel binds it to the
// layout controller's `gridSettings` and its callbacks to the controller's grid placement and drag
// protocol. A Qt widget owned by its parent.
#pragma once

#include "canvas/layout/DeviceLayoutSettings.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QPushButton;

namespace pivora {

class InspectorField;

class GridLayoutView : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<GridLayoutSettings()> get;
        std::function<void(const GridLayoutSettings&)> set;
    };
    struct Actions {
        std::function<void()> change;
        std::function<void()> didStartDragging;
        std::function<void()> didEndDragging;
    };

    GridLayoutView(int deviceCount, Binding settings, Actions actions, QWidget* parent = nullptr);

    // Shows the bound value again (after it changed elsewhere).
    void refresh();

    int deviceCount() const { return m_deviceCount; }
    QAbstractButton* modeButton(GridLayoutSettings::LayoutMode mode) const;
    QPushButton* resetButton() const { return m_reset; }
    // In order: "Spacing", "x rot", "y rot", "z rot", "xr o", "yr o", "zr o", "PosO x", "PosO y", "PosO z".
    const std::vector<InspectorField*>& fields() const { return m_fields; }

private:
    // Writes a changed value through the binding, then logs "Change" and calls `change`.
    void commit(const GridLayoutSettings& next);
    using Component = std::function<double&(GridLayoutSettings&)>;
    InspectorField* addField(const QString& label, std::optional<std::pair<double, double>> range, double multiplier,
                             Component component);

    int m_deviceCount;
    Binding m_binding;
    Actions m_actions;
    std::vector<QAbstractButton*> m_modeButtons;
    std::vector<InspectorField*> m_fields;
    std::vector<Component> m_components;
    QPushButton* m_reset = nullptr;
};

}  // namespace pivora
