// The models behind the small sidebar editors of material contents: the desktop-picture grid, the
// gradient colour pair with its swap, the radial editor's switches and the video chooser. Each
// edits one settings value through a binding (a getter and a setter into the caller's contents),
// so every change lands straight in the caller's value. Views draw from these and call them; all
// of it runs on the main thread.
#pragma once

#include "model/materials/MaterialContents.h"
#include "util/Binding.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

// The system desktop pictures as the editor sees them. The desktop compositor provides the real
// library; it loads its list once and reads full pictures off the main thread.
class DesktopImageSource {
public:
    struct Item {
        std::string url;  // the item's identity
        ImageRef thumbnail;
    };
    enum class LoadState { idle, loading, loaded, failed };

    virtual ~DesktopImageSource() = default;
    virtual LoadState state() const = 0;
    virtual const std::vector<Item>& items() const = 0;
    virtual std::string failureMessage() const = 0;
    // Starts a load unless one runs or the list is loaded.
    virtual void loadIfNeeded() = 0;
    // Reads the full picture at url; `done` gets the picture or an error sentence, on the main thread.
    virtual void loadFullImage(const std::string& url,
                               std::function<void(ImageRef image, const std::string& error)> done) = 0;
};

class DesktopImageEditorModel {
public:
    DesktopImageEditorModel(Binding<MaterialContents::DesktopImageSettings> settings,
                            std::shared_ptr<DesktopImageSource> library, std::function<void()> beep);

    // Called when the editor comes on screen.
    void appear();
    // What the editor shows: "Loading Desktop Images", the failure message or the grid.
    DesktopImageSource::LoadState state() const { return library_->state(); }
    const std::vector<DesktopImageSource::Item>& items() const { return library_->items(); }
    std::string failureMessage() const { return library_->failureMessage(); }

    const std::optional<std::string>& applyingImageURL() const { return applyingImageURL_; }
    bool isApplying(const std::string& url) const { return applyingImageURL_ == url; }
    // Every cell is disabled while one picture loads.
    bool cellsEnabled() const { return !applyingImageURL_; }
    // Loads the chosen picture and sets it as the settings' picture (a new picture object each time,
    // so the settings get a fresh archive). A failure beeps and leaves the settings unchanged.
    void choose(const std::string& url);

private:
    Binding<MaterialContents::DesktopImageSettings> settings_;
    std::shared_ptr<DesktopImageSource> library_;
    std::function<void()> beep_;
    std::optional<std::string> applyingImageURL_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The gradient colour pair: the two wells edit start and end; swap exchanges them.
void swapGradientColors(Binding<MaterialContents::GradientSettings> settings);

// The radial editor's switches ("3D Gradient" and "Noise") change only their own flag.
void setGradientCubeMap(Binding<MaterialContents::GradientSettings> settings, bool on);
void setGradientNoise(Binding<MaterialContents::GradientSettings> settings, bool on);

// The video editor's "Choose...": a confirmed panel with a URL sets it; a cancelled panel or one
// without a URL changes nothing.
void chooseVideo(Binding<MaterialContents::VideoSettings> settings, const std::optional<std::string>& chosenURL);

}  // namespace pivora
