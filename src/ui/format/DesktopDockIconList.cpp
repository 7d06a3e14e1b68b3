#include "ui/format/DesktopDockIconList.h"

#include "scene/desktop/DesktopArtwork.h"
#include "scene/desktop/DockRenderer.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr int kNameRole = Qt::UserRole + 1;

bool isBuiltIn(const std::string& name) {
    const auto& names = DesktopScreenSettings::defaultDockIcons();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The icon the desktop's dock draws, at the size the list asks for.
QImage builtInDockArtwork(const std::string& name, int pixels) {
    const QImage image = builtInDockIconImage(name);
    if (image.isNull() || pixels < 1) return {};
    return image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::vector<std::string> validDockIcons(const std::vector<std::string>& icons,
                                        const std::map<std::string, DesktopDockCustomIcon>& customIcons) {
    return DockRenderer::validDockIcons(icons, customIcons);
}

QImage dockIconImage(const std::string& name, const std::map<std::string, DesktopDockCustomIcon>& customIcons,
                     int pixels) {
    if (const auto custom = customIcons.find(name); custom != customIcons.end()) {
        QImage image;
        image.loadFromData(custom->second.pngData.data(), int(custom->second.pngData.size()));
        return image;
    }
    if (!isBuiltIn(name)) return {};
    return builtInDockArtwork(name, pixels);
}

std::optional<std::vector<std::string>> reorderedDockIcons(const std::vector<std::string>& baseline,
                                                           const std::set<std::string>& dragged, int row) {
    if (row < 0 || row > int(baseline.size())) return std::nullopt;
    std::vector<std::string> moving, remaining;
    for (const auto& name : baseline) (dragged.count(name) ? moving : remaining).push_back(name);
    if (moving.empty()) return std::nullopt;
    const auto before = std::count_if(baseline.begin(), baseline.begin() + row,
                                      [&](const std::string& name) { return dragged.count(name) > 0; });
    remaining.insert(remaining.begin() + (row - before), moving.begin(), moving.end());
    return remaining;
}

DesktopDockIconList::DesktopDockIconList(Binding<std::set<std::string>> selection, Handlers handlers, QWidget* parent)
    : QListWidget(parent), m_selection(std::move(selection)), m_handlers(std::move(handlers)) {
    setObjectName("dockIconList");
    setAccessibleName("Dock icons");
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setIconSize(QSize(24, 24));
    setUniformItemSizes(true);
    if (m_handlers.onReorder) {
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
    } else {
        setDragDropMode(QAbstractItemView::NoDragDrop);
    }
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_updating) return;
        std::set<std::string> names;
        for (const auto* item : selectedItems()) names.insert(item->data(kNameRole).toString().toStdString());
        m_selection.write(names);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && m_handlers.onActivate) m_handlers.onActivate(item->data(kNameRole).toString().toStdString());
    });
}

void DesktopDockIconList::showIcons(const std::vector<std::string>& icons,
                                 const std::map<std::string, DesktopDockCustomIcon>& customIcons) {
    m_updating = true;
    if (icons != m_rows || customIcons != m_displayedCustomIcons) {
        m_rows = icons;
        m_displayedCustomIcons = customIcons;
        clear();
        for (const auto& name : m_rows) {
            const QString title = QString::fromStdString(dockIconDisplayName(name, customIcons));
            auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(dockIconImage(name, customIcons, 48))), title, this);
            item->setData(kNameRole, QString::fromStdString(name));
            item->setSizeHint(QSize(0, 34));
            if (m_handlers.onReorder) item->setToolTip("Drag to reorder " + title);
        }
    }
    const auto selected = m_selection();
    for (int i = 0; i < count(); ++i) {
        const bool wanted = selected.count(m_rows[std::size_t(i)]) > 0;
        if (item(i)->isSelected() != wanted) item(i)->setSelected(wanted);
    }
    m_updating = false;
}

bool DesktopDockIconList::dropSelection(int row) {
    if (!m_handlers.onReorder) return false;
    std::set<std::string> dragged;
    for (const auto* item : selectedItems()) dragged.insert(item->data(kNameRole).toString().toStdString());
    const auto order = reorderedDockIcons(m_rows, dragged, row);
    if (!order) return false;
    std::set<std::string> moved;
    for (const auto& name : *order)
        if (dragged.count(name)) moved.insert(name);
    m_selection.write(moved);
    if (*order != m_rows) m_handlers.onReorder(*order);
    return true;
}

void DesktopDockIconList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && m_handlers.onDelete) {
        m_handlers.onDelete();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DesktopDockIconList::startDrag(Qt::DropActions supportedActions) {
    if (!m_handlers.onReorder) return;
    m_dragBaseline = m_rows;
    QListWidget::startDrag(supportedActions);
    m_dragBaseline.reset();
}

void DesktopDockIconList::dropEvent(QDropEvent* event) {
    // Only a drag that began in this list, on the rows it still shows, may reorder them; the list
    // never moves its own rows: the new order comes back through the owner.
    if (event->source() != this || !m_dragBaseline || *m_dragBaseline != m_rows) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    int row = index.isValid() ? index.row() : count();
    if (index.isValid() && dropIndicatorPosition() == QAbstractItemView::BelowItem) ++row;
    const bool accepted = dropSelection(row);
    // Copy, so the view does not remove the dragged rows itself afterwards.
    event->setDropAction(Qt::CopyAction);
    accepted ? event->accept() : event->ignore();
}

}  // namespace pivora
