#include "platform/scenegraph/Scene.h"

#include "platform/scenegraph/Node.h"

namespace pivora {

Scene::Scene()
    : m_root(Node::make()),
      m_background(std::make_shared<MaterialProperty>()),
      m_lightingEnvironment(std::make_shared<MaterialProperty>()) {}

void Scene::updateAtTime(double sceneTime) {
    m_lastUpdateTime = sceneTime;
    m_root->updatePresentationRecursive(sceneTime, glm::mat4(1.0f), 1.0, false);
}

std::shared_ptr<Node> Scene::findNode(const std::string& name) const {
    if (m_root->name() == name) return m_root;
    return m_root->childNode(name, true);
}

}  // namespace pivora
