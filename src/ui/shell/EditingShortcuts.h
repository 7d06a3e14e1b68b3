// The document window's editing keys, served before the menus whichever view has focus (text views
// excepted): Delete and Shift-Delete ripple-delete screen clips and gaps, Command-B splits the camera
// move or the video clip under the playhead, Command-R retimes the selected video clip and
// Command-Shift-R adds a retime section to the selected camera move. An event that is not handled goes
// on to the window's normal key handling.
#pragma once

namespace pivora {

class WindowCommandContext;

// The modifier keys of a key event, in the platform's terms: Command is Ctrl, Option is Alt and
// Control is Meta. Only these four count; they are compared as an exact set.
struct EditingKeyModifiers {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    friend bool operator==(const EditingKeyModifiers&, const EditingKeyModifiers&) = default;
};
// From the toolkit's modifier flags (Qt::KeyboardModifiers as an integer).
EditingKeyModifiers editingKeyModifiersFromQt(int modifiers);

enum class EditingKey { deleteBackward, b, r, other };

struct EditingKeyEvent {
    bool keyDown = true;
    EditingKey key = EditingKey::other;
    EditingKeyModifiers modifiers;
};
// The key of a Qt key code (Qt::Key as an integer): Backspace is the Delete key that deletes backwards.
EditingKey editingKeyFromQt(int key);

// Whether the window handled the event. mouseButtonDown: a mouse button is held right now.
bool handleEditingShortcut(WindowCommandContext& context, const EditingKeyEvent& event, bool mouseButtonDown);

}  // namespace pivora
