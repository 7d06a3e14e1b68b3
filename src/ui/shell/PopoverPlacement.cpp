#include "ui/shell/PopoverPlacement.h"

#include <algorithm>

#include <QScreen>
#include <QWidget>

namespace pivora {

QPoint popoverOriginBelow(const QWidget* anchor, QSize size) {
    if (!anchor) return {};
    const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
    QPoint origin(top.x(), top.y() + anchor->height());
    const QScreen* screen = anchor->screen();
    if (!screen) return origin;
    const QRect area = screen->availableGeometry();
    if (origin.y() + size.height() > area.bottom() + 1 && top.y() - size.height() >= area.top())
        origin.setY(top.y() - size.height());
    origin.setX(std::max(area.left(), std::min(origin.x(), area.right() + 1 - size.width())));
    origin.setY(std::max(area.top(), std::min(origin.y(), area.bottom() + 1 - size.height())));
    return origin;
}

}  // namespace pivora
