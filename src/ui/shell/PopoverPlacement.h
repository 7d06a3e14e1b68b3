// Where a popover opens beside the control that shows it.
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace pivora {

// Under the anchor with left edges aligned, moved left (and above the anchor when there is no room
// below) as far as it must to lie whole on the anchor's screen.
QPoint popoverOriginBelow(const QWidget* anchor, QSize size);

}  // namespace pivora
