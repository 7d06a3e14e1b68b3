// Cursors that controls show while hovered or dragged (the timeline's resize handle, the drag areas
// of presentation mode). Both calls may come at any moment from hover and drag callbacks: they
// return at once and do their work on the main queue, in the order they were made.
//
// The pushed cursor is the application's override cursor, so it stands over every window's own
// cursors until it is popped. A push first pops whatever was pushed before it, so repeated pushes
// of one control never pile up.
#pragma once

class QCursor;

namespace pivora {

void pushHoverCursor(const QCursor& cursor);
void popHoverCursor(const QCursor& cursor);

}  // namespace pivora
