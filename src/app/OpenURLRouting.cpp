#include "app/OpenURLRouting.h"

#include <algorithm>
#include <filesystem>

#include <QUrl>

namespace pivora {

namespace fs = std::filesystem;

namespace {
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string extensionOf(const std::string& path) {
    fs::path p(path);
    if (!p.has_filename()) p = p.parent_path();  // "Folder.pivorabundleinstaller/"
    std::string ext = p.extension().string();
    return ext.empty() ? ext : ext.substr(1);
}
}  // namespace

std::optional<std::string> filePathOfURL(const std::string& url) {
    if (!url.empty() && url.front() == '/') return url;
    const QUrl parsed(QString::fromStdString(url));
    if (parsed.isLocalFile()) return parsed.toLocalFile().toStdString();
    return std::nullopt;
}

OpenURLPlan planOpenURLs(const std::vector<std::string>& urls) {
    OpenURLPlan plan;
    plan.urlCount = urls.size();
    std::vector<std::string> files;
    for (const auto& url : urls) {
        if (auto path = filePathOfURL(url)) {
            files.push_back(*path);
            continue;
        }
        const QUrl parsed(QString::fromStdString(url));
        if (lower(parsed.scheme().toStdString()) == "pivora") plan.cliURLs.push_back(url);
    }
    plan.pivoraURLCount = plan.cliURLs.size();
    plan.fileURLCount = files.size();
    for (const auto& path : files) {
        const std::string ext = extensionOf(path);
        if (ext == "pivorabundleinstaller") plan.bundleInstallers.push_back(path);
        if (ext == "pivoratemplate") plan.templates.push_back(path);
        if (ext == "pivora") plan.documents.push_back(path);
    }
    if (files.empty()) return plan;
    const std::string& first = files.front();
    const std::string ext = lower(extensionOf(first));
    if (ext == "png") {
        plan.firstFileAction = OpenURLPlan::FirstFileAction::pngMakesUntitledDocument;
        return plan;
    }
    if (ext == "keyframes") plan.firstFileAction = OpenURLPlan::FirstFileAction::loadKeyframes;
    // A bundle installer is a folder too, but it has been installed already; importing it again as an
    // artboard would only add a stray picture to the front document.
    std::error_code error;
    if (extensionOf(first) != "pivorabundleinstaller" && fs::is_directory(first, error)) plan.artboardFolder = first;
    return plan;
}

}  // namespace pivora
