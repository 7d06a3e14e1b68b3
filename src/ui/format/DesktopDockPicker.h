// The dock of a simulated desktop as the sidebar edits it. Closed, the picker is one button showing
// the first four icons of the dock and a count of the rest; open, its popover holds the dock editor:
// the dock's icons in order (select, drag to reorder, Delete), add and remove buttons and "Restore
// Fresh Mac". The add button opens the add sheet, which lists the icons not in the dock (built-in
// ones first, then the user's custom icons by name) to add, or imports a new custom icon from a
// picture file. Every operation reads the settings from the binding, works on the cleaned dock and
// assigns the whole settings back once. Main thread only.
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "util/Binding.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace pivora {

class DesktopDockIconList;

// A custom icon made from a picture file: its picture fitted into 512 pixels, as PNG, named after
// the file; an error message when the file holds no readable picture.
struct DockIconImport {
    std::optional<DesktopDockCustomIcon> icon;
    QString error;
};
DockIconImport importDockIconFile(const QString& path);

class DesktopDockEditor : public QWidget {
    Q_OBJECT
public:
    DesktopDockEditor(Binding<DesktopScreenSettings> settings, QWidget* parent = nullptr);

    // The cleaned dock of the bound settings.
    std::vector<std::string> dock() const;
    // Re-reads the bound settings (drops selected names that left the dock).
    void refresh();

    const std::set<std::string>& selection() const { return m_selection; }
    void setSelection(const std::set<std::string>& selection);
    void replaceDockOrder(const std::vector<std::string>& order);
    void removeSelectedIcons();
    void restoreFreshDock();
    // What the add sheet offers: built-in names, then custom keys by display name, less the dock.
    std::vector<std::string> availableIcons() const;
    void addIcons(const std::vector<std::string>& names);
    void importCustomIcon(const DesktopDockCustomIcon& icon);
    // Opens the add sheet (modal to the editor's window).
    void showAddIcons();

    DesktopDockIconList* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QDialog* addSheet() const { return m_sheet; }

private:
    Binding<DesktopScreenSettings> m_settings;
    std::set<std::string> m_selection;
    DesktopDockIconList* m_list = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QDialog* m_sheet = nullptr;
};

// The add sheet: the available icons (double-click or "Add" adds the selected ones in list order),
// "Import…" for a picture file, "Cancel".
class DesktopDockAddIcons : public QDialog {
    Q_OBJECT
public:
    DesktopDockAddIcons(std::vector<std::string> available, std::map<std::string, DesktopDockCustomIcon> customIcons,
                        std::function<void(std::vector<std::string>)> onAdd,
                        std::function<void(DesktopDockCustomIcon)> onImport, QWidget* parent = nullptr);
    DesktopDockIconList* list() const { return m_list; }
    // Adds the selected names in list order; nothing without a selection.
    void addSelected();
    // Imports the file; on failure shows the message and keeps the sheet open.
    bool importFile(const QString& path);
    const QString& importError() const { return m_importError; }

private:
    std::vector<std::string> m_available;
    std::set<std::string> m_selection;
    std::function<void(std::vector<std::string>)> m_onAdd;
    std::function<void(DesktopDockCustomIcon)> m_onImport;
    DesktopDockIconList* m_list = nullptr;
    QPushButton* m_addButton = nullptr;
    QString m_importError;
};

class DesktopDockPicker : public QWidget {
    Q_OBJECT
public:
    DesktopDockPicker(Binding<DesktopScreenSettings> settings, QWidget* parent = nullptr);
    void refresh();
    void setPresented(bool presented);
    bool isPresented() const;

    QPushButton* button() const { return m_button; }
    // "+N" beside the first four pictures, "No icons" for an empty dock, else empty.
    QString summaryText() const;
    int summaryPictureCount() const;
    DesktopDockEditor* editor() const { return m_editor; }

private:
    Binding<DesktopScreenSettings> m_settings;
    QPushButton* m_button = nullptr;
    QLabel* m_pictures[4] = {nullptr, nullptr, nullptr, nullptr};
    QLabel* m_summary = nullptr;
    QFrame* m_popover = nullptr;
    DesktopDockEditor* m_editor = nullptr;
};

}  // namespace pivora
