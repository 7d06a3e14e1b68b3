#include "ui/shell/SidebarColumn.h"

#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QStackedWidget>

#include "document/NotificationNames.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {
constexpr const char* kSelectedInspectorKey = "selectedInspector";
constexpr const char* kColumnWidthKey = "inspectorColumnWidth";

const QIcon& agentBadge() {
    // Drawn once: an 8-point green dot.
    static const QIcon icon = [] {
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(52, 199, 89));
        painter.drawEllipse(QRectF(0, 0, 8, 8));
        return QIcon(pixmap);
    }();
    return icon;
}
}  // namespace

InspectorSidebar::InspectorSidebar(QSplitter* mainSplit, QStackedWidget* column, QButtonGroup* control,
                                   std::function<std::shared_ptr<PivoraState>()> documentState, QObject* parent)
    : QObject(parent), mainSplit_(mainSplit), column_(column), control_(control),
      documentState_(std::move(documentState)) {
    // The control behaves like a segmented control in select-one mode: a click always selects the
    // clicked segment, and only this class deselects it.
    control_->setExclusive(false);
    connect(control_, &QButtonGroup::idClicked, this, &InspectorSidebar::segmentClicked);
    column_->setMinimumWidth(minimumColumnWidth);
    column_->setMaximumWidth(maximumColumnWidth);
    connect(mainSplit_, &QSplitter::splitterMoved, this, [this] { storeColumnWidthIfSettled(); });
    mainSplit_->installEventFilter(this);
    updateAgentStatus(false, false);
}

void InspectorSidebar::setInspectors(std::vector<std::pair<QWidget*, Kind>> inspectors) {
    inspectors_.clear();
    kinds_.clear();
    for (auto& [widget, kind] : inspectors) {
        inspectors_.emplace_back(widget);
        kinds_.push_back(kind);
        if (column_->indexOf(widget) < 0) column_->addWidget(widget);
    }
}

void InspectorSidebar::clearForDocumentClose() {
    inspectors_.clear();
    kinds_.clear();
    current_ = nullptr;
    previous_ = nullptr;
}

InspectorSidebar::Kind InspectorSidebar::kindOf(QWidget* sidebar) const {
    for (size_t i = 0; i < inspectors_.size(); ++i) {
        if (inspectors_[i] == sidebar) return kinds_[i];
    }
    return Kind::other;
}

int InspectorSidebar::selectedSegment() const {
    for (QAbstractButton* button : control_->buttons()) {
        if (button->isChecked()) return control_->id(button);
    }
    return -1;
}

void InspectorSidebar::setSelectedSegment(int segment) {
    for (QAbstractButton* button : control_->buttons()) button->setChecked(control_->id(button) == segment);
}

bool InspectorSidebar::isColumnCollapsed() const { return column_->isHidden(); }

void InspectorSidebar::collapseColumn() { column_->hide(); }

void InspectorSidebar::expandColumn() {
    if (!column_->isHidden()) return;
    column_->show();
}

int InspectorSidebar::columnWidth() const {
    const auto sizes = mainSplit_->sizes();
    return sizes.isEmpty() ? 0 : sizes.last();
}

void InspectorSidebar::setColumnWidth(int width) {
    auto sizes = mainSplit_->sizes();
    if (sizes.size() < 2) return;
    int total = 0;
    for (int size : sizes) total += size;
    sizes.last() = width;
    // The canvas side takes what the column leaves.
    int rest = 0;
    for (int i = 1; i + 1 < sizes.size(); ++i) rest += sizes[i];
    sizes.first() = std::max(0, total - width - rest);
    mainSplit_->setSizes(sizes);
}

void InspectorSidebar::storeColumnWidthIfSettled() {
    if (swapping_ || isColumnCollapsed() || !column_->window() || !column_->isVisible()) return;
    const int width = columnWidth();
    if (width >= minimumColumnWidth) UserDefaults::standard().setDouble(kColumnWidthKey, width);
}

bool InspectorSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainSplit_ && event->type() == QEvent::Resize) storeColumnWidthIfSettled();
    return QObject::eventFilter(watched, event);
}

void InspectorSidebar::beginSwap() {
    // Widths that the swap itself produces are never stored; the stored one is put back once the new
    // sidebar has been laid out.
    swapping_ = true;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main().async([this, alive] {
        if (alive.expired()) return;
        const double stored = UserDefaults::standard().doubleForKey(kColumnWidthKey);
        if (stored >= minimumColumnWidth && !isColumnCollapsed() && mainSplit_->count() > 1) {
            setColumnWidth(int(std::min<double>(stored, maximumColumnWidth)));
        }
        swapping_ = false;
    });
}

void InspectorSidebar::selectInspectorTab(QWidget* sidebar) {
    if (!sidebar || sidebar == current_) return;
    auto state = documentState_ ? documentState_() : nullptr;
    if (!state) return;
    beginSwap();
    if (column_->indexOf(sidebar) < 0) column_->addWidget(sidebar);
    column_->setCurrentWidget(sidebar);
    if (!isColumnCollapsed()) {
        switch (kindOf(sidebar)) {
        case Kind::format: setSelectedSegment(0); break;
        case Kind::animation: setSelectedSegment(1); break;
        case Kind::assistant: setSelectedSegment(2); break;
        case Kind::other:
            if (selectedSegment() != -1) {
                setSelectedSegment(-1);
                lastSelected_ = -1;
            }
            break;
        }
    }
    const int segment = selectedSegment();
    state->mutableValues().selectedInspectorTab = segment;
    state->notify(NotificationName::inspectorTabChanged, int64_t(segment), {}, true);
    if (lastSelected_ != -1) lastSelected_ = segment;
    previous_ = current_;
    current_ = sidebar;
}

void InspectorSidebar::showInspector(int index) {
    if (index < 0 || index >= int(inspectors_.size())) return;
    expandColumn();
    selectInspectorTab(inspectors_[size_t(index)]);
    lastSelected_ = index;
}

void InspectorSidebar::segmentClicked(int id) {
    setSelectedSegment(id);
    inspectorControlClicked();
}

void InspectorSidebar::inspectorControlClicked() {
    const int segment = selectedSegment();
    logDebug("sender: " + std::to_string(segment) + " and previous " + std::to_string(lastSelected_));
    if (segment == lastSelected_) {
        setSelectedSegment(-1);
        lastSelected_ = -1;
        collapseColumn();
        UserDefaults::standard().removeObject(kSelectedInspectorKey);
        return;
    }
    UserDefaults::standard().setInteger(kSelectedInspectorKey, segment);
    showInspector(segment);
}

void InspectorSidebar::looksSidebarClicked() {
    setSelectedSegment(0);
    inspectorControlClicked();
}

void InspectorSidebar::animationSidebarClicked() {
    setSelectedSegment(1);
    inspectorControlClicked();
}

void InspectorSidebar::lensSidebarClicked() {
    setSelectedSegment(2);
    inspectorControlClicked();
}

void InspectorSidebar::updateAgentStatus(bool agentConnected, bool assistantReady) {
    const bool show = agentConnected || assistantReady;
    if (badge_ == show) return;
    badge_ = show;
    if (QAbstractButton* segment = control_->button(2)) {
        segment->setIcon(show ? agentBadge() : QIcon());
        segment->setToolTip(show ? "Agent connected" : "Connect your AI agent to Pivora");
    }
}

}  // namespace pivora
