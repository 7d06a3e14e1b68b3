// Key symbols in texts read as the keys pressed here.
#include "ui/shell/ShortcutText.h"
#include "ui/format/SidebarControls.h"
#include "ui/tests/TestApplication.h"

#include <gtest/gtest.h>

namespace pivora {
namespace {

TEST(ShortcutText, SymbolsBecomeKeyNamesInTheUsualOrder) {
    const struct {
        const char* text;
        const char* readable;
    } cases[] = {
        {"⌘D", "Ctrl+D"},
        {"Replace device ⌘⇧R", "Replace device Ctrl+Shift+R"},
        {"Add device ⇧⌘N", "Add device Ctrl+Shift+N"},
        {"(⌥⌘⇧⌃E)", "(Ctrl+Alt+Shift+Meta+E)"},
        {"Hold ⇧ to lock axis", "Hold Shift to lock axis"},
        {"Delete ⌫", "Delete Backspace"},
        {"Delete Device ⌘⇧⌫", "Delete Device Ctrl+Shift+Backspace"},
        {"Confirm ↩, cancel ⎋, forward ⌦", "Confirm Return, cancel Esc, forward Delete"},
        {"⌘", "Ctrl"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(readableShortcuts(c.text), c.readable) << c.text;
}

TEST(ShortcutText, SidebarButtonsShowTheKeysOfThisSystem) {
    testing::ensureTestApplication();
    SidebarActionButton button("Replace Device", "rectangle.2.swap", "⌘⇧R", "Replace device ⌘⇧R");
    EXPECT_EQ(button.text(), "Replace Device    Ctrl+Shift+R");
    EXPECT_EQ(button.toolTip(), "Replace device Ctrl+Shift+R");
}

}  // namespace
}  // namespace pivora
