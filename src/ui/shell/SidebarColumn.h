// The inspector column of a document window: one sidebar at a time (format, animation or, in document
// windows, the assistant), chosen by a three-segment control in the toolbar. Choosing the segment that
// is already chosen collapses the column; the menu actions choose a segment as if it were clicked. The
// sidebar shown is remembered in the document state ("rs.inspectorTabChanged") and the last chosen
// segment in the user default "selectedInspector"; the column keeps the width stored under
// "inspectorColumnWidth" (262 to 720 points) while sidebars are swapped; the assistant segment carries
// a green dot while an agent is connected or the assistant has models.
//
// The window controller makes one and owns it (as a QObject child); the widgets it works on belong to
// the window. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

class QButtonGroup;
class QSplitter;
class QStackedWidget;
class QWidget;

namespace pivora {

class PivoraState;

class InspectorSidebar : public QObject {
    Q_OBJECT
public:
    // Which segment a sidebar belongs to; `other` sidebars deselect the control.
    enum class Kind { format = 0, animation = 1, assistant = 2, other = 3 };
    static constexpr int minimumColumnWidth = 262;
    static constexpr int maximumColumnWidth = 720;

    // mainSplit: the window's content split, whose last widget is the column; column: the stack that
    // shows the current sidebar; control: the segments, with ids 0, 1 and 2.
    InspectorSidebar(QSplitter* mainSplit, QStackedWidget* column, QButtonGroup* control,
                     std::function<std::shared_ptr<PivoraState>()> documentState, QObject* parent = nullptr);

    // The sidebars in segment order (the assistant only in document windows).
    void setInspectors(std::vector<std::pair<QWidget*, Kind>> inspectors);
    const std::vector<QPointer<QWidget>>& inspectors() const { return inspectors_; }
    // The document closes: no sidebar list, no current or previous sidebar.
    void clearForDocumentClose();

    // Shows a sidebar; nothing when it is the current one or there is no document state.
    void selectInspectorTab(QWidget* sidebar);
    // Expands the column and shows the sidebar at index; nothing for an index outside the list.
    void showInspector(int index);
    // The control's action, with the segment it now shows.
    void inspectorControlClicked();
    // Menu actions: choose segment 0, 1 or 2 as if clicked.
    void looksSidebarClicked();
    void animationSidebarClicked();
    void lensSidebarClicked();

    // The badge of the assistant segment; repeated equal values change nothing.
    void updateAgentStatus(bool agentConnected, bool assistantReady);
    bool showsAgentBadge() const { return badge_.value_or(false); }

    int lastSelected() const { return lastSelected_; }
    void setLastSelected(int segment) { lastSelected_ = segment; }
    QWidget* currentInspector() const { return current_; }
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    bool isColumnCollapsed() const;
    void collapseColumn();
    void expandColumn();
    int columnWidth() const;
    void setColumnWidth(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void segmentClicked(int id);
    void beginSwap();
    void storeColumnWidthIfSettled();
    Kind kindOf(QWidget* sidebar) const;

    QPointer<QSplitter> mainSplit_;
    QPointer<QStackedWidget> column_;
    QPointer<QButtonGroup> control_;
    std::function<std::shared_ptr<PivoraState>()> documentState_;
    std::vector<QPointer<QWidget>> inspectors_;
    std::vector<Kind> kinds_;
    QPointer<QWidget> current_;
    QPointer<QWidget> previous_;
    int lastSelected_ = 0;
    bool swapping_ = false;
    std::optional<bool> badge_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pivora
