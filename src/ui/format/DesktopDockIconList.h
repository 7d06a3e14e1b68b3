// Dock icons of a simulated desktop as the sidebar shows them: the cleaned dock (built-in names and
// custom icon keys, each at its first occurrence), each icon's picture (the user's PNG, or our own
// built-in artwork drawn in code), and the list that shows a dock: one row per name with picture and
// display name, selection kept in step with a binding, reordering by dragging rows within the list
// (handed over as the whole new order), the Delete keys and double-clicks reported to the owner.
// Main thread only.
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "util/Binding.h"

#include <QImage>
#include <QListWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

// The names that are built-in or custom keys, each kept at its first occurrence, in order.
std::vector<std::string> validDockIcons(const std::vector<std::string>& icons,
                                        const std::map<std::string, DesktopDockCustomIcon>& customIcons);
// The picture of a dock name: the custom icon's PNG (empty when unreadable), else our own artwork of
// a built-in name (empty for any other name), `pixels` square.
QImage dockIconImage(const std::string& name, const std::map<std::string, DesktopDockCustomIcon>& customIcons,
                     int pixels = 64);
// The order after dropping the `dragged` names of `baseline` above row `row` (as one block, in
// baseline order); none when the drop is refused (row out of range or nothing dragged).
std::optional<std::vector<std::string>> reorderedDockIcons(const std::vector<std::string>& baseline,
                                                           const std::set<std::string>& dragged, int row);

class DesktopDockIconList : public QListWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(std::vector<std::string>)> onReorder;  // none: the list cannot be reordered
        std::function<void()> onDelete;
        std::function<void(const std::string&)> onActivate;
    };
    DesktopDockIconList(Binding<std::set<std::string>> selection, Handlers handlers, QWidget* parent = nullptr);

    // Shows these names (reloading only when names or custom icons changed) and selects the bound
    // selection.
    void showIcons(const std::vector<std::string>& icons, const std::map<std::string, DesktopDockCustomIcon>& customIcons);
    const std::vector<std::string>& rows() const { return m_rows; }
    // Drops the selected rows above `row`, as a drag within the list does; whether it was accepted.
    bool dropSelection(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    Binding<std::set<std::string>> m_selection;
    Handlers m_handlers;
    std::vector<std::string> m_rows;
    std::map<std::string, DesktopDockCustomIcon> m_displayedCustomIcons;
    std::optional<std::vector<std::string>> m_dragBaseline;
    std::set<std::string> m_dragged;
    bool m_updating = false;
};

}  // namespace pivora
