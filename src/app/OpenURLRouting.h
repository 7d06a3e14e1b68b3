// How the URLs and files handed to the application are served: terminal-command links ("pivora:", any
// case), template bundle installers, template files, and then the first file of the list (a PNG, a
// keyframes file, or a folder to import as an artboard). The plan is worked out here without touching
// any window, so the application delegate only carries it out.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct OpenURLPlan {
    enum class FirstFileAction { none, pngMakesUntitledDocument, loadKeyframes };
    std::vector<std::string> cliURLs;             // in the order given
    std::vector<std::string> bundleInstallers;    // folders ending in ".pivorabundleinstaller"
    std::vector<std::string> templates;           // files ending in ".pivoratemplate" (exact case)
    std::vector<std::string> documents;           // files ending in ".pivora" (opened as documents)
    FirstFileAction firstFileAction = FirstFileAction::none;
    std::optional<std::string> artboardFolder;    // the first file, when it is a folder
    size_t urlCount = 0;
    size_t pivoraURLCount = 0;
    size_t fileURLCount = 0;
};

// A URL or a plain path: "file:" URLs and absolute paths are files; "scheme:" anything else is a link.
OpenURLPlan planOpenURLs(const std::vector<std::string>& urls);

// The path of a file URL or of a plain path; nothing for other URLs.
std::optional<std::string> filePathOfURL(const std::string& url);

}  // namespace pivora
