#include "ui/shell/ApplicationMenu.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {
constexpr const char* kTemplatePathProperty = "libraryTemplatePath";
constexpr const char* kTemplateNameProperty = "libraryTemplateName";
}  // namespace

// ---- WebLink -----------------------------------------------------------------------------------

std::string WebLink::baseURL() {
    std::string base = UserDefaults::standard().stringForKey(baseURLKey).value_or(defaultBaseURL);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base.empty() ? std::string(defaultBaseURL) : base;
}

std::string WebLink::url(Landing landing, const std::string& sourceCode) {
    const char* path = landing == Landing::help ? "/help" : landing == Landing::account ? "/account" : "/figma";
    QUrl result(QString::fromStdString(baseURL() + path));
    QUrlQuery query;
    query.addQueryItem("utm_source", "app");
    query.addQueryItem("utm_campaign", QString::fromStdString(sourceCode));
    result.setQuery(query);
    return result.toString(QUrl::FullyEncoded).toStdString();
}

WebLink::Opener& WebLink::opener() {
    static Opener opener = [](const std::string& url) {
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) logDebug("link: could not open", url);
    };
    return opener;
}

void WebLink::openURL(const std::string& url) {
    if (opener()) opener()(url);
}

void WebLink::open(Landing landing, const std::string& sourceCode) { openURL(url(landing, sourceCode)); }

// ---- command palette ---------------------------------------------------------------------------

bool ApplicationMenu::addCommandPaletteItems(QMenuBar* bar, std::function<void(QAction*)> showCommands,
                                             std::function<void(QAction*)> changeMode) {
    QMenu* window = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text() == "Window") {
            window = action->menu();
            break;
        }
    }
    if (!window) return false;
    const auto existing = window->actions();
    QAction* first = existing.isEmpty() ? nullptr : existing.first();

    auto* show = new QAction("Show Commands…", window);
    show->setObjectName("showCommandsMenuItem");
    show->setShortcut(QKeySequence("Ctrl+K"));
    QObject::connect(show, &QAction::triggered, window, [show, showCommands] {
        if (showCommands) showCommands(show);
    });

    auto* modeMenu = new QMenu("Command Palette Mode", window);
    modeMenu->setObjectName("commandPaletteModeMenu");
    const std::pair<const char*, int> modes[] = {{"Two-step", 0}, {"One-step", 1}};
    for (const auto& [title, tag] : modes) {
        QAction* item = modeMenu->addAction(title);
        item->setCheckable(true);
        item->setChecked(tag == 0);
        item->setData(tag);
        QObject::connect(item, &QAction::triggered, modeMenu, [item, changeMode] {
            if (changeMode) changeMode(item);
        });
    }
    window->insertAction(first, show);
    window->insertMenu(first, modeMenu);
    window->insertSeparator(first);
    return true;
}

bool ApplicationMenu::applyCommandPaletteMode(QAction* sender) {
    if (!sender) return false;
    if (auto* menu = qobject_cast<QMenu*>(sender->parent())) {
        for (QAction* item : menu->actions()) item->setChecked(item == sender);
    }
    return sender->data().toInt() == 1;
}

// ---- templates ---------------------------------------------------------------------------------

std::string ApplicationMenu::libraryFolder() {
    return (Locations::applicationSupportDirectory() / "Templates").string();
}

ApplicationMenu::TemplateList& ApplicationMenu::templateList() {
    static TemplateList list = [] {
        std::vector<LibraryTemplate> templates;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(libraryFolder(), error)) {
            const auto extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".pivoratemplate" && extension != ".pivora")) continue;
            templates.push_back({entry.path().stem().string(), entry.path().string()});
        }
        std::sort(templates.begin(), templates.end(),
                  [](const LibraryTemplate& a, const LibraryTemplate& b) { return a.name < b.name; });
        return templates;
    };
    return list;
}

LibraryTemplate ApplicationMenu::templateOf(const QAction* item) {
    if (!item) return {};
    const QVariant path = item->property(kTemplatePathProperty);
    if (!path.isValid()) return {};
    return {item->property(kTemplateNameProperty).toString().toStdString(), path.toString().toStdString()};
}

void ApplicationMenu::rebuildTemplatesSubmenu(QMenu* submenu, const std::vector<LibraryTemplate>& templates,
                                              std::function<void(const LibraryTemplate&)> open) {
    if (!submenu) return;
    for (QAction* item : submenu->actions()) {
        if (item->property(kTemplatePathProperty).isValid()) {
            submenu->removeAction(item);
            item->deleteLater();
        }
    }
    // Appended from the last template to the first, after the menu's own items.
    for (auto it = templates.rbegin(); it != templates.rend(); ++it) {
        QAction* item = submenu->addAction(QString::fromStdString(it->name));
        item->setProperty(kTemplatePathProperty, QString::fromStdString(it->path));
        item->setProperty(kTemplateNameProperty, QString::fromStdString(it->name));
        QObject::connect(item, &QAction::triggered, submenu, [item, open] {
            const LibraryTemplate chosen = templateOf(item);
            if (!chosen.path.empty() && open) open(chosen);
        });
    }
}

// ---- links and defaults ------------------------------------------------------------------------

std::string ApplicationMenu::feedbackURL(const std::string& baseURL, const std::string& shortVersion,
                                         const std::string& bundleVersion, const std::string& systemVersion,
                                         const std::string& storedEmail) {
    QUrl url(QString::fromStdString(baseURL + "/feedback"));
    if (!url.isValid() || url.scheme().isEmpty()) return {};
    QUrlQuery query;
    query.addQueryItem("pivora_version", QString::fromStdString(shortVersion + " (" + bundleVersion + ")"));
    query.addQueryItem("macos_version", QString::fromStdString(systemVersion));
    const QString email = QString::fromStdString(storedEmail).trimmed();
    if (!email.isEmpty()) query.addQueryItem("email", email);
    // Every item is encoded whole, so an address cannot add query items of its own; "+" is written
    // "%2B" so that the web form does not read it as a space.
    QString encoded;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!encoded.isEmpty()) encoded += '&';
        encoded += QString::fromUtf8(QUrl::toPercentEncoding(key)) + '=' + QString::fromUtf8(QUrl::toPercentEncoding(value));
    }
    encoded.replace("+", "%2B");
    url.setQuery(encoded, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void ApplicationMenu::resetDismissedInfos(UserDefaults& defaults) {
    defaults.setObject("dsmsinfo", {{"gettingStartedSidebar", false}, {"explosionsMiniOOBE", false}});
}

}  // namespace pivora
