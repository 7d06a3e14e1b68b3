#include "ui/shell/HoverCursor.h"

#include "platform/foundation/DispatchQueue.h"

#include <QCursor>
#include <QGuiApplication>

namespace pivora {

void pushHoverCursor(const QCursor& cursor) {
    // Two hops: the windows' own cursors are set aside first, then the stack changes on a later turn
    // of the main queue, after anything the hover callback itself queued.
    DispatchQueue::main().async([cursor] {
        DispatchQueue::main().async([cursor] {
            QGuiApplication::restoreOverrideCursor();
            QGuiApplication::setOverrideCursor(cursor);
        });
    });
}

void popHoverCursor(const QCursor&) {
    DispatchQueue::main().async([] { DispatchQueue::main().async([] { QGuiApplication::restoreOverrideCursor(); }); });
}

}  // namespace pivora
