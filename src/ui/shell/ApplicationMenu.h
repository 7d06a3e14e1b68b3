// The menu items the application adds to every document window's menu bar by code, and the small
// pieces the application menu's actions are made of: the links to the maker's web pages, the
// feedback link, the command palette's items, the Templates submenu built from the user's template
// library, and the reset of dismissed hints. The application delegate builds the menu bar and owns
// the actions; this file holds what can be said without a document.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace pivora {

class UserDefaults;

// Pages of the maker's site. The site's address is a setting (user default "webSiteBaseURL").
struct WebLink {
    enum class Landing { help, account, figma };
    static constexpr const char* baseURLKey = "webSiteBaseURL";
    static constexpr const char* defaultBaseURL = "https://pivora.app";

    static std::string baseURL();
    // The landing page with the campaign source's short code ("tm", "o", "about").
    static std::string url(Landing landing, const std::string& sourceCode);
    static void open(Landing landing, const std::string& sourceCode);
    // Opens a URL outside the application (the desktop's browser by default; tests record instead).
    using Opener = std::function<void(const std::string& url)>;
    static Opener& opener();
    static void openURL(const std::string& url);
};

// One template of the user's template library.
struct LibraryTemplate {
    std::string name;
    std::string path;
};

struct ApplicationMenu {
    // ---- command palette ----
    // Inserts "Show Commands…" (Ctrl+K), the "Command Palette Mode" submenu ("Two-step" checked,
    // "One-step") and a separator at the top of the first menu titled exactly "Window"; false when
    // there is none.
    static bool addCommandPaletteItems(QMenuBar* bar, std::function<void(QAction* sender)> showCommands,
                                       std::function<void(QAction* sender)> changeMode);
    // The mode items of the sender's menu: only the sender is checked. True for one-step (tag 1).
    static bool applyCommandPaletteMode(QAction* sender);

    // ---- templates ----
    // The library's templates, as the template store lists them; until the store arrives, the
    // template and document files of the library folder sorted by name.
    using TemplateList = std::function<std::vector<LibraryTemplate>()>;
    static TemplateList& templateList();
    static std::string libraryFolder();
    // Replaces the submenu's library items (the others stay) with one item per template, the list
    // taken from the last template to the first.
    static void rebuildTemplatesSubmenu(QMenu* submenu, const std::vector<LibraryTemplate>& templates,
                                        std::function<void(const LibraryTemplate&)> open);
    // The template an item stands for; empty name when it is no library item.
    static LibraryTemplate templateOf(const QAction* item);

    // ---- links and defaults ----
    // The feedback link: "<base>/feedback?pivora_version=…&macos_version=…[&email=…]", with every
    // "+" of the encoded query written "%2B".
    static std::string feedbackURL(const std::string& baseURL, const std::string& shortVersion,
                                   const std::string& bundleVersion, const std::string& systemVersion,
                                   const std::string& storedEmail);
    // Both dismissed-hint flags off again.
    static void resetDismissedInfos(UserDefaults& defaults);
};

}  // namespace pivora
