// The window's Animation sidebar: the list of built-in camera animation presets. Choosing one
// makes the camera keyframes of its keyframes file the document's camera animation, as one undo
// step "Add Preset", and records "load_keyframes_preset" (location "sidebar_animation", preset: the
// file's name). A preset without a keyframes file, or a window without a document, does nothing.
// Main thread only.
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

namespace pivora {

class Shared;
class StoredAnimationsHostingView;
struct AnimationPreset;

class AnimationSidebarController : public QWidget {
    Q_OBJECT
public:
    explicit AnimationSidebarController(QWidget* parent = nullptr);
    ~AnimationSidebarController() override;
    void setShared(const std::shared_ptr<Shared>& shared);
    StoredAnimationsHostingView* containerView() const { return m_container; }
    // Where preset files are looked up (the preset list's own folder by default).
    void setResourceDirectory(std::filesystem::path directory) { m_resources = std::move(directory); }
    void loadPreset(const AnimationPreset& preset);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::weak_ptr<Shared> m_shared;
    StoredAnimationsHostingView* m_container = nullptr;
    std::filesystem::path m_resources;
};

}  // namespace pivora
