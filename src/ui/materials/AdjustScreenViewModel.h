// The model of the internal "Adjust Materials" page: the author clicks the device model in the
// canvas to pick a material (clicking the same point again steps to the surface behind), and the
// page reads and changes that material's intensities, metalness, roughness, diffuse scale and
// sidedness live. Screen-wide actions (wrap mode, lighting model, contents transforms, saving the
// screens as PNG) work on every device shown in the front document. Nothing here registers undo
// or writes the document state; only "Black + blend add" announces a scene change.
//
// The document side is reached through AdjustMaterialsHost, which the application implements over
// the front document's hub, canvas and state. Everything runs on the main thread.
#pragma once

#include "canvas/view/EditorHitResults.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ImageRef.h"
#include "platform/scenegraph/HitTest.h"
#include "platform/scenegraph/Material.h"

#include <glm/mat4x4.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Node;

inline constexpr const char* kEditorHitTestNotification = "pivora.editor.hittest";
inline constexpr const char* kChangedSceneNotification = "canvas.changedScene";

// One device shown in the front document, as far as the page needs it.
struct AdjustableDevice {
    bool hasMaterialGroups = false;                // the model knows its material groups
    std::shared_ptr<Material> groupScreenMaterial;  // the "screen" material of those groups
    std::shared_ptr<Material> screenMaterial;       // the device's own "screen" material
    // The screen's contents transformer: its transform, and its scale overrides.
    std::function<glm::mat4()> contentsTransform;
    std::function<void(double)> setScaleX;
    std::function<void(double)> setScaleY;
    ImageRef currentScreenImage;
};

class AdjustMaterialsHost {
public:
    virtual ~AdjustMaterialsHost() = default;
    // The front document's notification centre; null without a front document.
    virtual std::shared_ptr<NotificationCenter> frontNotificationCenter() = 0;
    // The devices shown in the front document, in scene order; empty when there is none.
    virtual std::vector<AdjustableDevice> frontShownDevices() = 0;
    // Posts "canvas.changedScene" with the current device scene through the document state (which
    // marks the document changed); does nothing without a front document.
    virtual void notifyChangedScene() = 0;
    // The folder for saved screens; none when there is no Downloads folder.
    virtual std::optional<std::filesystem::path> downloadsFolder() = 0;
    // Runs a closure on the next turn of the main queue.
    virtual void runOnNextTurn(std::function<void()> block) = 0;
};

class AdjustScreenViewModel : public std::enable_shared_from_this<AdjustScreenViewModel> {
public:
    // Makes the model, attaches the change handlers and starts listening for canvas clicks.
    static std::shared_ptr<AdjustScreenViewModel> make(std::shared_ptr<AdjustMaterialsHost> host);

    // -1 means "no value": a handler never writes -1 into a material.
    double transparentIntensity() const { return transparentIntensity_; }
    double diffuseIntensity() const { return diffuseIntensity_; }
    std::optional<float> metallic() const { return metallic_; }
    std::optional<float> roughness() const { return roughness_; }
    std::optional<float> diffuseScaleX() const { return diffuseScaleX_; }
    std::optional<float> diffuseScaleY() const { return diffuseScaleY_; }
    std::optional<double> rotationDegrees() const { return rotationDegrees_; }
    const std::shared_ptr<Node>& currentNode() const { return currentNode_; }
    std::int64_t currentHitTest() const { return currentHitTest_; }

    // Each setter runs its change handler on the picked material first, then stores the value.
    void setTransparentIntensity(double value);
    void setDiffuseIntensity(double value);
    void setMetallic(std::optional<float> value);
    void setRoughness(std::optional<float> value);
    void setDiffuseScaleX(std::optional<float> value);
    void setDiffuseScaleY(std::optional<float> value);
    void setRotationDegrees(std::optional<double> value);

    // Picks the next surface under a click (see the class comment).
    void handleHitTest(const Notification& notification);
    void readMaterialValues();
    void applyBlackBlendAdd();
    void setDoubleSided(bool doubleSided);

    // Screen actions over the front document's devices.
    void setScreenWrapMode(WrapMode mode);
    void setScreenLightingModel(LightingModel model);
    void reapplyScreenTransforms();
    void setScreenScaleX(double value);
    void setScreenScaleY(double value);
    // Returns the files written.
    std::vector<std::filesystem::path> saveScreensAsPNG();

    // Fired after any field changed, so that views refresh.
    std::function<void()> changed;

private:
    explicit AdjustScreenViewModel(std::shared_ptr<AdjustMaterialsHost> host);
    void setUpSubscriptions();
    std::shared_ptr<Material> pickedMaterial() const;
    void notifyChanged();

    std::shared_ptr<AdjustMaterialsHost> host_;
    double transparentIntensity_ = -1;
    double diffuseIntensity_ = -1;
    std::optional<float> metallic_;
    std::shared_ptr<Node> currentNode_;
    std::optional<float> roughness_;
    std::optional<float> diffuseScaleX_;
    std::optional<float> diffuseScaleY_;
    std::optional<double> rotationDegrees_;
    std::int64_t currentHitTest_ = 0;
    NotificationObserverBag bag_;
    std::optional<HitResults> prevHits_;
};

}  // namespace pivora
