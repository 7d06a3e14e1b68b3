// Key combinations written in the texts of menus, buttons and help lines use the other system's key
// symbols ("⌘⇧R"); on screen they read as the keys the user presses here ("Ctrl+Shift+R").
#pragma once

#include <string>

namespace pivora {

// Every run of modifier symbols in `text` becomes the modifiers' names in the usual order (Ctrl, Alt,
// Shift, Meta), joined to the key after them by "+"; key symbols ("⌫") become the names on the keys
// ("Backspace"); the rest of the text is kept.
std::string readableShortcuts(const std::string& text);

}  // namespace pivora
