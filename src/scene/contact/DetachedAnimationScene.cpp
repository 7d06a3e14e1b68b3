#include "scene/contact/DetachedAnimationScene.h"

#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Skinning.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/devices/DeviceUniversalScreen.h"

#include <limits>
#include <mutex>
#include <set>

namespace pivora {

namespace {

constexpr const char* kGizmoName = "pivora_gizmo";

// A material that keeps only the shape: unlit white, nothing else drawn.
std::shared_ptr<Material> plainCopy(const std::shared_ptr<Material>& source) {
    auto m = source->copy();
    m->clearShaderHooks();
    m->setLightingModel(LightingModel::Constant);
    m->diffuse()->setContents(Color::white(1));
    m->emission()->setContents(Color::white(0));
    for (const auto& property : {m->normal(), m->ambient(), m->reflective(), m->multiply()})
        property->setContents(std::monostate{});
    m->roughness()->setContents(1.0);
    m->metalness()->setContents(0.0);
    m->transparent()->setContents(Color::white(1));
    m->setTransparencyMode(TransparencyMode::AOne);
    return m;
}

std::shared_ptr<Geometry> geometryCopy(const Geometry& source, const DetachedAnimationScene::MaterialTransform& transform) {
    auto g = source.copy();
    g->removeAllAnimations();
    if (!transform) g->clearShaderHooks();
    std::vector<std::shared_ptr<Material>> materials;
    for (const auto& material : source.materials()) materials.push_back(transform ? transform(material) : plainCopy(material));
    g->setMaterials(std::move(materials));
    return g;
}

// The source's animations replayed on the copy under the same keys, without the source's callbacks.
void transferAnimations(const Animatable& source, Animatable& copy) {
    copy.removeAllAnimations();
    for (const auto& key : source.animationKeys()) {
        auto player = source.animationPlayer(key);
        if (!player || !player->animation()) continue;
        // Our animations carry no start or stop callbacks, so a copy replays only the values.
        auto animation = player->animation()->copy();
        auto replay = AnimationPlayer::make(animation);
        replay->setSpeed(1);
        copy.addAnimationPlayer(replay, key);
        replay->play();
        replay->setPaused(false);
    }
}

}  // namespace

std::shared_ptr<SceneHierarchySnapshot> SceneHierarchySnapshot::record(const std::shared_ptr<Node>& root) {
    auto snapshot = std::make_shared<SceneHierarchySnapshot>();
    if (root) snapshot->recordNode(root);
    return snapshot;
}

void SceneHierarchySnapshot::recordNode(const std::shared_ptr<Node>& node) {
    m_ordered.push_back(node);
    std::vector<std::shared_ptr<Node>> recorded;
    for (const auto& child : node->childNodes())
        if (child->name() != kGizmoName) recorded.push_back(child);
    auto& ids = m_children[node.get()];
    for (const auto& child : recorded) ids.push_back(child.get());
    for (const auto& child : recorded) recordNode(child);
}

namespace {
struct CapturedHierarchies {
    std::mutex lock;
    std::map<const Node*, std::pair<std::weak_ptr<Node>, std::shared_ptr<SceneHierarchySnapshot>>> entries;
    static CapturedHierarchies& shared() {
        static CapturedHierarchies cache;
        return cache;
    }
};
}  // namespace

bool SceneHierarchySnapshot::sameTree(const SceneHierarchySnapshot& other) const {
    if (m_children != other.m_children || m_ordered.size() != other.m_ordered.size()) return false;
    for (size_t i = 0; i < m_ordered.size(); ++i)
        if (m_ordered[i].lock() != other.m_ordered[i].lock()) return false;
    return true;
}

std::shared_ptr<SceneHierarchySnapshot> SceneHierarchySnapshot::capture(const std::shared_ptr<Node>& root) {
    auto fresh = record(root);
    if (!root) return fresh;
    auto& cache = CapturedHierarchies::shared();
    std::lock_guard guard(cache.lock);
    std::erase_if(cache.entries, [](const auto& entry) { return entry.second.first.expired(); });
    auto& entry = cache.entries[root.get()];
    if (entry.second && entry.first.lock() == root && entry.second->sameTree(*fresh)) return entry.second;
    entry = {root, fresh};
    return fresh;
}

std::shared_ptr<SceneHierarchySnapshot> SceneHierarchySnapshot::captured(const Node* root) {
    auto& cache = CapturedHierarchies::shared();
    std::lock_guard guard(cache.lock);
    auto it = cache.entries.find(root);
    if (it == cache.entries.end() || it->second.first.expired()) return nullptr;
    return it->second.second;
}

std::vector<std::shared_ptr<Node>> SceneHierarchySnapshot::ordered() const {
    std::vector<std::shared_ptr<Node>> nodes;
    for (const auto& weak : m_ordered) nodes.push_back(weak.lock());
    return nodes;
}

const std::vector<const Node*>& SceneHierarchySnapshot::children(const Node* node) const {
    static const std::vector<const Node*> none;
    auto it = m_children.find(node);
    return it == m_children.end() ? none : it->second;
}

std::unique_ptr<DetachedAnimationScene> DetachedAnimationScene::cloneScene(
    const Scene& source, const std::shared_ptr<Node>& pointOfView, std::shared_ptr<SceneHierarchySnapshot> hierarchy,
    MaterialTransform materialTransform, double width, double height) {
    if (!hierarchy) hierarchy = SceneHierarchySnapshot::capture(source.rootNode());
    std::map<const Node*, std::shared_ptr<Node>> live;
    for (const auto& node : hierarchy->ordered())
        if (node) live[node.get()] = node;
    if (!pointOfView || !live.count(pointOfView.get())) return nullptr;

    auto copy = std::unique_ptr<DetachedAnimationScene>(new DetachedAnimationScene());
    copy->m_scene = Scene::make();
    if (materialTransform) {
        copy->m_scene->background()->setContents(source.background()->contents());
        copy->m_scene->background()->setContentsTransform(source.background()->contentsTransform());
        copy->m_scene->lightingEnvironment()->setContents(source.lightingEnvironment()->contents());
        copy->m_scene->lightingEnvironment()->setIntensity(source.lightingEnvironment()->intensity());
        copy->m_scene->lightingEnvironment()->setContentsTransform(source.lightingEnvironment()->contentsTransform());
    }

    std::vector<const Node*> visited;
    std::function<void(const Node&, const std::shared_ptr<Node>&)> copyNode = [&](const Node& s,
                                                                                   const std::shared_ptr<Node>& t) {
        copy->m_nodes[&s] = t;
        visited.push_back(&s);
        t->setName(s.name());
        t->setTransform(s.transform());
        t->setPivot(s.pivot());
        t->setHidden(s.isHidden());
        t->setOpacity(s.opacity());
        t->setCategoryBitMask(s.categoryBitMask());
        t->setRenderingOrder(s.renderingOrder());
        t->setCastsShadow(materialTransform ? s.castsShadow() : false);
        if (s.camera()) {
            auto camera = s.camera()->copy();
            camera->removeAllAnimations();
            t->setCamera(camera);
        }
        if (s.light()) {
            auto light = s.light()->copy();
            light->removeAllAnimations();
            t->setLight(light);
        }
        if (s.geometry()) t->setGeometry(geometryCopy(*s.geometry(), materialTransform));
        if (s.skinner() && s.geometry()) copy->m_requiresSnapshot = true;
        if (const auto& morpher = s.morpher()) {
            auto m = Morpher::make();
            for (const auto& target : morpher->targets) m->targets.push_back(geometryCopy(*target, materialTransform));
            m->calculationMode = morpher->calculationMode;
            m->unifiesNormals = morpher->unifiesNormals;
            m->weights = morpher->weights;
            t->setMorpher(m);
        }
        for (const Node* child : hierarchy->children(&s)) {
            auto it = live.find(child);
            if (it == live.end()) continue;
            auto childCopy = Node::make();
            t->addChildNode(childCopy);
            copyNode(*it->second, childCopy);
        }
    };
    copyNode(*source.rootNode(), copy->m_scene->rootNode());

    auto pov = copy->copyOf(pointOfView.get());
    if (!pov || !pov->camera()) return nullptr;

    for (const Node* s : visited) {
        auto t = copy->copyOf(s);
        if (!t) continue;
        transferAnimations(*s, *t);
        if (s->camera() && t->camera()) transferAnimations(*s->camera(), *t->camera());
        if (s->light() && t->light()) transferAnimations(*s->light(), *t->light());
        if (s->morpher() && t->morpher()) transferAnimations(*s->morpher(), *t->morpher());
        if (const auto& skinner = s->skinner()) {
            std::vector<std::shared_ptr<Node>> bones;
            for (const auto& bone : skinner->bones()) {
                auto mapped = bone ? copy->copyOf(bone.get()) : nullptr;
                if (!mapped) return nullptr;
                bones.push_back(mapped);
            }
            auto remapped = Skinner::make();
            remapped->baseGeometry = t->geometry();
            remapped->setBones(bones);
            remapped->boneInverseBindTransforms = skinner->boneInverseBindTransforms;
            remapped->boneWeights = skinner->boneWeights;
            remapped->boneIndices = skinner->boneIndices;
            remapped->baseGeometryBindTransform = skinner->baseGeometryBindTransform;
            if (auto skeleton = skinner->skeleton()) remapped->setSkeleton(copy->copyOf(skeleton.get()));
            t->setSkinner(remapped);
        }
        if (!s->constraints().empty()) t->setConstraints(s->constraints());
    }
    // Universal screens of the copy follow their device's layout without touching the live planes.
    for (const auto& geometry : DeviceUniversalSceneGeometry::registeredGeometries()) {
        auto root = geometry->root.lock();
        if (root && copy->m_nodes.count(root.get()))
            copy->m_universalGeometries.push_back(DeviceUniversalSceneGeometry::remapped(*geometry, copy->m_nodes));
    }
    copy->m_pointOfView = pov;
    copy->m_viewport = width > 0 && height > 0 ? std::make_pair(width, height) : std::make_pair(1.0, 1.0);
    return copy;
}

std::shared_ptr<Node> DetachedAnimationScene::copyOf(const Node* source) const {
    auto it = m_nodes.find(source);
    return it == m_nodes.end() ? nullptr : it->second;
}

void DetachedAnimationScene::renderSnapshot(double time) {
    m_sceneTime = time;
    for (const auto& geometry : m_universalGeometries) {
        const auto snapshot = geometry->snapshot();
        const Size size = snapshot.timeline.sourceSize(time).value_or(snapshot.fallbackSize);
        geometry->applySourceSize(size.width, size.height, snapshot.quarterTurns);
    }
    m_scene->updateAtTime(time, m_pointOfView.get());
}

std::pair<glm::vec3, glm::vec3> transformedBoxCorners(const glm::mat4& transform, const glm::vec3& minimum,
                                                      const glm::vec3& maximum) {
    glm::vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (const auto& corner : DevicePoseBodyBounds::boxCorners(minimum, maximum)) {
        const glm::vec3 p(transform * glm::vec4(corner, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi};
}

std::array<glm::dvec3, 8> boundsCorners(const glm::vec3& minimum, const glm::vec3& maximum) {
    std::array<glm::dvec3, 8> out;
    const auto corners = DevicePoseBodyBounds::boxCorners(minimum, maximum);
    for (size_t i = 0; i < 8; ++i) out[i] = glm::dvec3(corners[i]);
    return out;
}

}  // namespace pivora
