// The popover of the toolbar's Import and Export controls: the entries of one dropdown grouped under
// their section headings, each with an icon, a title and a line of help. Choosing an entry hands its
// action to the delegate (the window controller) and closes the popover. While a phone or tablet is
// plugged in, the two device entries name it. Each click makes a new popover, which deletes itself when
// it closes. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFrame>
#include <QRect>

#include "app/ToolbarDropdownItem.h"
#include "platform/foundation/NotificationCenter.h"

class QListWidget;

namespace pivora {

class ToolbarDropdownViewController final : public QFrame {
    Q_OBJECT
public:
    // Performs a chosen action; the window controller gives one that holds it weakly.
    using Delegate = std::function<void(ToolbarDropdownItemAction)>;

    explicit ToolbarDropdownViewController(ToolbarDropdownButton representedButton, QWidget* parent = nullptr);
    ~ToolbarDropdownViewController() override;

    // Opens the popover under sender: the Export popover for a non-zero tag, else the Import one.
    static ToolbarDropdownViewController* present(QWidget* sender, int tag, Delegate delegate);

    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
    ToolbarDropdownButton representedButton() const { return representedButton_; }
    const std::vector<ToolbarDropdownItem>& items() const { return items_; }
    const std::vector<ToolbarDropDownSection>& sections() const { return sections_; }
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfItemsInSection(int section) const { return int(itemsInSection(section).size()); }
    // The entries of one section in list order; a section outside the popover throws std::out_of_range.
    std::vector<ToolbarDropdownItem> itemsInSection(int section) const;

    struct ItemText {
        std::string title;
        std::string help;
        friend bool operator==(const ItemText&, const ItemText&) = default;
    };
    // What an entry's cell shows, given the connected capture device.
    static ItemText itemText(const ToolbarDropdownItem& item, const std::optional<std::string>& connectedDevice);
    // The popover's height: its content's, but at most 0.8 of the screen's.
    static int fittedHeight(int screenHeight, int contentHeight);

    // Performs the entry at (section, item) through the delegate, then closes.
    void selectItem(int section, int item);
    // Rebuilds the cells (the connected device may have changed).
    void reloadData();
    QListWidget* listView() const { return list_; }
    // Where an entry row draws its title and its help line, relative to the row.
    std::pair<QRect, QRect> entryTextRects(int row) const;

private:
    void resizeToContent();

    ToolbarDropdownButton representedButton_;
    std::vector<ToolbarDropdownItem> items_;
    std::vector<ToolbarDropDownSection> sections_;
    Delegate delegate_;
    QListWidget* list_ = nullptr;
    NotificationObserverBag captureObservers_;
};

}  // namespace pivora
