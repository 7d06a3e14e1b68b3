#include "scene/assembly/DeviceScene.h"

#include <QImage>
#include <QString>

#include "platform/foundation/DispatchQueue.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/assembly/SceneResources.h"
#include "scene/lighting/MultiShadowsController.h"

namespace pivora {

namespace {

ImageRef loadImage(const std::filesystem::path& file) {
    QImage image;
    if (!std::filesystem::exists(file) || !image.load(QString::fromStdString(file.string()))) return nullptr;
    return makeImageRef(image);
}

}  // namespace

DeviceScene::DeviceScene(std::string name, std::optional<std::string> displayName_, bool isCustom_)
    : displayName(std::move(displayName_)), isCustom(isCustom_), m_name(std::move(name)) {
    const auto resources = sceneResourcesDirectory();
    if (!resources.empty()) {
        // Names go into the file names unchanged, spaces included.
        sceneUrl = (resources / "scenes" / (m_name + ".glb")).string();
        image = loadImage(resources / "scenes" / "Thumbnails" / (m_name + ".png"));
    }
}

void DeviceScene::prepareToAppear(const std::shared_ptr<Node>& sceneNode) {
    nodes = Nodes{};
    if (!sceneNode) return;
    std::vector<std::shared_ptr<Node>> found;
    sceneNode->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        if (node->name() == "Shadows") found.push_back(node);
        return true;
    });
    if (!found.empty()) {
        nodes.sceneShadows = MultiShadowsController::allShadowPlanes(found);
        if (shadowsController) {
            shadowsController->rootNodes = std::move(found);
            shadowsController->rebaseline();
        } else {
            shadowsController = std::make_shared<MultiShadowsController>(std::move(found));
        }
    }
    if (auto parent = sceneNode->parent())
        if (auto grandparent = parent->parent()) nodes.masterSceneNode = grandparent;
    if (nodes.masterSceneNode) nodes.reflectionProbe = nodes.masterSceneNode->childNode("reflection probe", true);
}

std::optional<std::string> DeviceScene::visibleShadowName() const {
    return shadowsController ? shadowsController->visibleShadowName() : std::nullopt;
}

CloudDeviceScene::CloudDeviceScene(const std::string& name, const std::string& displayName_) {
    setName(name);
    displayName = displayName_;
}

std::shared_ptr<CloudDeviceScene> CloudDeviceScene::make(const std::string& name, const std::string& displayName) {
    auto scene = std::make_shared<CloudDeviceScene>(name, displayName);
    std::weak_ptr<CloudDeviceScene> weak = scene;
    // Only a picture at hand: a new document does not wait for, or start, a drawing.
    SceneDownloader::loadThumbnails(
        {name},
        [weak](size_t, ImageRef thumbnail) {
            DispatchQueue::main().async([weak, thumbnail] {
                if (auto scene = weak.lock()) scene->image = thumbnail;
            });
            return true;
        },
        false);
    return scene;
}

}  // namespace pivora
