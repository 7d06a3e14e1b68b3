#include "platform/scenegraph/Scene.h"

#include "platform/scenegraph/Node.h"

namespace pivora {

Scene::Scene()
    : m_root(Node::make()),
      m_background(std::make_shared<MaterialProperty>()),
      m_lightingEnvironment(std::make_shared<MaterialProperty>()) {}

void Scene::updateAtTime(double sceneTime, const Node* pointOfView) {
    m_lastUpdateTime = sceneTime;
    glm::mat4 pov(1.0f);
    if (pointOfView) pov = pointOfView->presentationWorldTransform(sceneTime);
    m_root->updatePresentationRecursive(sceneTime, glm::mat4(1.0f), 1.0, false, pointOfView ? &pov : nullptr);
}

std::shared_ptr<Node> Scene::findNode(const std::string& name) const {
    if (m_root->name() == name) return m_root;
    return m_root->childNode(name, true);
}

}  // namespace pivora
