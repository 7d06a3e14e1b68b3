#include "ui/shell/ShortcutText.h"

#include <array>
#include <string_view>

namespace pivora {

namespace {

struct Modifier {
    std::string_view symbol;
    std::string_view name;
};
// In the order the names are written.
constexpr std::array<Modifier, 4> kModifiers{{{"⌘", "Ctrl+"}, {"⌥", "Alt+"}, {"⇧", "Shift+"}, {"⌃", "Meta+"}}};
// Keys written as symbols, and the names on the keys here.
constexpr std::array<Modifier, 4> kKeys{{{"⌫", "Backspace"}, {"⌦", "Delete"}, {"↩", "Return"}, {"⎋", "Esc"}}};

// The named key whose symbol starts `text` at `at`, as an index into kKeys.
int keyAt(std::string_view text, size_t at) {
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (text.substr(at, kKeys[i].symbol.size()) == kKeys[i].symbol) return int(i);
    return -1;
}

// The modifier whose symbol starts `text` at `at`, as an index into kModifiers.
int modifierAt(std::string_view text, size_t at) {
    for (size_t i = 0; i < kModifiers.size(); ++i)
        if (text.substr(at, kModifiers[i].symbol.size()) == kModifiers[i].symbol) return int(i);
    return -1;
}

}  // namespace

std::string readableShortcuts(const std::string& text) {
    std::string result;
    result.reserve(text.size() + 16);
    size_t at = 0;
    while (at < text.size()) {
        if (modifierAt(text, at) < 0) {
            if (const int key = keyAt(text, at); key >= 0) {
                result += kKeys[size_t(key)].name;
                at += kKeys[size_t(key)].symbol.size();
            } else {
                result += text[at++];
            }
            continue;
        }
        std::array<bool, kModifiers.size()> held{};
        for (int index = modifierAt(text, at); index >= 0; index = modifierAt(text, at)) {
            held[size_t(index)] = true;
            at += kModifiers[size_t(index)].symbol.size();
        }
        for (size_t i = 0; i < kModifiers.size(); ++i)
            if (held[i]) result += kModifiers[i].name;
        // A modifier named alone ("Hold ⇧ to lock") has no key after it to join with "+".
        if (at == text.size() || text[at] == ' ') result.pop_back();
    }
    return result;
}

}  // namespace pivora
