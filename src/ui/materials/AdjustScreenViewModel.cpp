#include "ui/materials/AdjustScreenViewModel.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageIO.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"

#include <QImage>

#include <glm/gtc/matrix_transform.hpp>

#include <numbers>

namespace pivora {

namespace {

const char* wrapModeName(WrapMode mode) {
    switch (mode) {
    case WrapMode::ClampToBorder: return "Clamp to border";
    case WrapMode::Clamp: return "Clamp";
    case WrapMode::Mirror: return "Mirror";
    case WrapMode::Repeat: return "Repeat";
    }
    return "";
}

std::optional<float> numberIn(const MaterialPropertyContents& contents) {
    if (const double* number = std::get_if<double>(&contents)) return static_cast<float>(*number);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<AdjustScreenViewModel> AdjustScreenViewModel::make(std::shared_ptr<AdjustMaterialsHost> host) {
    std::shared_ptr<AdjustScreenViewModel> model(new AdjustScreenViewModel(std::move(host)));
    model->setUpSubscriptions();
    return model;
}

AdjustScreenViewModel::AdjustScreenViewModel(std::shared_ptr<AdjustMaterialsHost> host) : host_(std::move(host)) {}

void AdjustScreenViewModel::setUpSubscriptions() {
    // Attaching a handler runs it once with the current value; with nothing picked it does nothing.
    setTransparentIntensity(transparentIntensity_);
    setDiffuseIntensity(diffuseIntensity_);
    setMetallic(metallic_);
    setRoughness(roughness_);
    setDiffuseScaleX(diffuseScaleX_);
    setRotationDegrees(rotationDegrees_);
    setDiffuseScaleY(diffuseScaleY_);
    if (auto center = host_->frontNotificationCenter()) {
        std::weak_ptr<AdjustScreenViewModel> weak = weak_from_this();
        bag_.observe(center, kEditorHitTestNotification, [weak](const Notification& notification) {
            if (auto model = weak.lock()) model->handleHitTest(notification);
            else logDebug("hth: hittest happened", notification.name);
        });
    }
}

std::shared_ptr<Material> AdjustScreenViewModel::pickedMaterial() const {
    if (!currentNode_ || !currentNode_->geometry()) return nullptr;
    const auto& materials = currentNode_->geometry()->materials();
    return materials.empty() ? nullptr : materials.front();
}

void AdjustScreenViewModel::notifyChanged() {
    if (changed) changed();
}

void AdjustScreenViewModel::setTransparentIntensity(double value) {
    if (auto m = pickedMaterial(); m && value != -1) m->transparent()->setIntensity(value);
    transparentIntensity_ = value;
    notifyChanged();
}

void AdjustScreenViewModel::setDiffuseIntensity(double value) {
    if (auto m = pickedMaterial(); m && value != -1) m->diffuse()->setIntensity(value);
    diffuseIntensity_ = value;
    notifyChanged();
}

void AdjustScreenViewModel::setMetallic(std::optional<float> value) {
    if (auto m = pickedMaterial(); m && value && *value != -1) m->metalness()->setContents(static_cast<double>(*value));
    metallic_ = value;
    notifyChanged();
}

void AdjustScreenViewModel::setRoughness(std::optional<float> value) {
    if (auto m = pickedMaterial(); m && value && *value != -1) m->roughness()->setContents(static_cast<double>(*value));
    roughness_ = value;
    notifyChanged();
}

void AdjustScreenViewModel::setDiffuseScaleX(std::optional<float> value) {
    if (auto m = pickedMaterial(); m && value && *value != -1)
        m->diffuse()->setContentsTransform(glm::scale(glm::mat4(1), glm::vec3(*value, diffuseScaleY_.value_or(1), 1)));
    diffuseScaleX_ = value;
    notifyChanged();
}

void AdjustScreenViewModel::setDiffuseScaleY(std::optional<float> value) {
    if (auto m = pickedMaterial(); m && value && *value != -1)
        m->diffuse()->setContentsTransform(glm::scale(glm::mat4(1), glm::vec3(diffuseScaleX_.value_or(1), *value, 1)));
    diffuseScaleY_ = value;
    notifyChanged();
}

void AdjustScreenViewModel::setRotationDegrees(std::optional<double> value) {
    if (auto m = pickedMaterial(); m && value && *value != -1) {
        logDebug("rotat");
        m->diffuse()->setContentsTransform(glm::rotate(glm::mat4(1), static_cast<float>(*value * std::numbers::pi / 180),
                                                       glm::vec3(0, 0, -1)));
    }
    rotationDegrees_ = value;
    notifyChanged();
}

void AdjustScreenViewModel::handleHitTest(const Notification& notification) {
    logDebug("hth: hittest happened", notification.name);
    const HitResults* hits = notification.objectAs<HitResults>();
    if (!hits) return;
    const Point previous = prevHits_ ? prevHits_->point : Point{0, 0};
    currentHitTest_ = hits->point == previous ? currentHitTest_ + 1 : 0;
    prevHits_ = *hits;
    if (hits->results.empty()) return;
    const auto index = static_cast<std::size_t>(currentHitTest_) % hits->results.size();
    currentNode_ = hits->results[index].node;
    readMaterialValues();
}

void AdjustScreenViewModel::readMaterialValues() {
    const auto m = pickedMaterial();
    setTransparentIntensity(m ? m->transparent()->intensity() : -1);
    setDiffuseIntensity(m ? m->diffuse()->intensity() : -1);
    // A metalness or roughness held as a texture or colour reads (and is written back) as 0.
    setMetallic(m ? numberIn(m->metalness()->contents()).value_or(0) : 0);
    setRoughness(m ? numberIn(m->roughness()->contents()).value_or(0) : 0);
}

void AdjustScreenViewModel::applyBlackBlendAdd() {
    const auto m = pickedMaterial();
    if (!m) return;
    m->diffuse()->setContents(Color::srgb(0, 0, 0));
    m->setBlendMode(BlendMode::Add);
    m->roughness()->setContents(0.01);
    m->metalness()->setContents(0.3);
    host_->notifyChangedScene();
    readMaterialValues();
    // Hiding and showing the node again makes the renderer pick up the new blending.
    std::shared_ptr<Node> node = currentNode_;
    node->setHidden(true);
    host_->runOnNextTurn([node] { node->setHidden(false); });
}

void AdjustScreenViewModel::setDoubleSided(bool doubleSided) {
    if (!currentNode_ || !currentNode_->geometry()) return;
    for (const auto& material : currentNode_->geometry()->materials()) material->setDoubleSided(doubleSided);
}

void AdjustScreenViewModel::setScreenWrapMode(WrapMode mode) {
    for (const auto& device : host_->frontShownDevices()) {
        if (!device.hasMaterialGroups) continue;
        if (device.groupScreenMaterial) {
            device.groupScreenMaterial->diffuse()->setWrapS(mode);
            device.groupScreenMaterial->diffuse()->setWrapT(mode);
        }
        logDebug("set wrap mode to", wrapModeName(mode), "of ",
                 device.groupScreenMaterial ? device.groupScreenMaterial->name() : std::string());
    }
}

void AdjustScreenViewModel::setScreenLightingModel(LightingModel model) {
    for (const auto& device : host_->frontShownDevices()) {
        if (!device.hasMaterialGroups) continue;
        if (device.groupScreenMaterial) device.groupScreenMaterial->setLightingModel(model);
        else logDebug("Can't find the screen");
    }
}

void AdjustScreenViewModel::reapplyScreenTransforms() {
    for (const auto& device : host_->frontShownDevices())
        if (device.screenMaterial && device.contentsTransform)
            device.screenMaterial->diffuse()->setContentsTransform(device.contentsTransform());
}

void AdjustScreenViewModel::setScreenScaleX(double value) {
    for (const auto& device : host_->frontShownDevices()) {
        if (!device.screenMaterial || !device.setScaleX || !device.contentsTransform) continue;
        device.setScaleX(value);
        device.screenMaterial->diffuse()->setContentsTransform(device.contentsTransform());
    }
}

void AdjustScreenViewModel::setScreenScaleY(double value) {
    for (const auto& device : host_->frontShownDevices()) {
        if (!device.screenMaterial || !device.setScaleY || !device.contentsTransform) continue;
        device.setScaleY(value);
        device.screenMaterial->diffuse()->setContentsTransform(device.contentsTransform());
    }
}

std::vector<std::filesystem::path> AdjustScreenViewModel::saveScreensAsPNG() {
    std::vector<std::filesystem::path> written;
    const auto folder = host_->downloadsFolder();
    if (!folder) return written;
    for (const auto& device : host_->frontShownDevices()) {
        if (!device.currentScreenImage) continue;
        const auto path = *folder / (Uuid::random().uuidString() + ".png");
        if (writePNG(*device.currentScreenImage, path.string())) written.push_back(path);
    }
    return written;
}

}  // namespace pivora
