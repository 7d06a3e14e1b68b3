#include "platform/scenegraph/Node.h"

#include "platform/foundation/Error.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Constraint.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Skinning.h"
#include "platform/scenegraph/Transaction.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pivora {

glm::mat4 NodePresentation::transform() const {
    return composeTransform(position, orientation, scale);
}

glm::mat4 NodePresentation::localMatrix() const {
    return transform() * glm::inverse(pivot);
}

Node::Node() = default;
Node::~Node() = default;

std::shared_ptr<Node> Node::make(std::string name) {
    auto n = std::make_shared<Node>();
    n->m_name = std::move(name);
    return n;
}

std::shared_ptr<Node> Node::make(std::shared_ptr<Geometry> geometry, std::string name) {
    auto n = make(std::move(name));
    n->m_geometry = std::move(geometry);
    return n;
}

// ---- Tree -------------------------------------------------------------------------------------

void Node::addChildNode(const std::shared_ptr<Node>& child) {
    insertChildNode(child, m_children.size());
}

void Node::insertChildNode(const std::shared_ptr<Node>& child, size_t index) {
    if (!child) return;
    if (child.get() == this || isDescendant(*child))
        throw Error("A node cannot be placed below itself or one of its own children.");
    auto keepAlive = child;
    if (auto old = child->parent()) {
        auto& siblings = old->m_children;
        auto it = std::find(siblings.begin(), siblings.end(), child);
        if (it != siblings.end()) {
            if (old.get() == this && size_t(it - siblings.begin()) < index) --index;
            siblings.erase(it);
        }
    }
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + std::ptrdiff_t(index), keepAlive);
    keepAlive->m_parent = weak_from_this();
    keepAlive->markWorldDirty();
}

void Node::replaceChildNode(const std::shared_ptr<Node>& oldChild, const std::shared_ptr<Node>& newChild) {
    auto it = std::find(m_children.begin(), m_children.end(), oldChild);
    if (it == m_children.end() || !newChild) return;
    const size_t index = size_t(it - m_children.begin());
    oldChild->removeFromParentNode();
    insertChildNode(newChild, index);
}

void Node::removeFromParentNode() {
    auto p = parent();
    if (!p) return;
    auto self = shared_from_this();
    auto& siblings = p->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    m_parent.reset();
    markWorldDirty();
}

bool Node::isDescendant(const Node& ancestor) const {
    for (auto p = parent(); p; p = p->parent())
        if (p.get() == &ancestor) return true;
    return false;
}

std::shared_ptr<Node> Node::root() const {
    auto self = std::const_pointer_cast<Node>(shared_from_this());
    for (auto p = parent(); p; p = p->parent()) self = p;
    return self;
}

// ---- Search -----------------------------------------------------------------------------------

namespace {

// Depth first, parents before children; returns false when the visitor stopped the walk.
bool walk(const std::vector<std::shared_ptr<Node>>& children,
          const std::function<bool(const std::shared_ptr<Node>&)>& visit) {
    for (const auto& c : children) {
        if (!visit(c)) return false;
        if (!walk(c->childNodes(), visit)) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<Node> Node::childNode(const std::string& name, bool recursively) const {
    if (!recursively) {
        for (const auto& c : m_children)
            if (c->m_name == name) return c;
        return nullptr;
    }
    std::shared_ptr<Node> found;
    walk(m_children, [&](const std::shared_ptr<Node>& n) {
        if (n->m_name == name) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<std::shared_ptr<Node>> Node::childNodes(const std::function<bool(const Node&)>& predicate) const {
    std::vector<std::shared_ptr<Node>> out;
    walk(m_children, [&](const std::shared_ptr<Node>& n) {
        if (predicate(*n)) out.push_back(n);
        return true;
    });
    return out;
}

void Node::enumerateChildNodes(const std::function<bool(const std::shared_ptr<Node>&)>& visit) const {
    // Walk a copy of each child list so a visitor may detach the node it is given.
    std::function<bool(std::vector<std::shared_ptr<Node>>)> rec = [&](std::vector<std::shared_ptr<Node>> list) {
        for (const auto& c : list) {
            if (!visit(c)) return false;
            if (!rec(c->childNodes())) return false;
        }
        return true;
    };
    rec(m_children);
}

void Node::enumerateHierarchy(const std::function<bool(const std::shared_ptr<Node>&)>& visit) {
    if (!visit(shared_from_this())) return;
    enumerateChildNodes(visit);
}

// ---- Transform --------------------------------------------------------------------------------

void Node::modelChanged(const char* keyPath, const AnimationValue& from, const AnimationValue& to) {
    if (!Transaction::animatesChanges()) return;
    const std::string key = std::string("implicit.") + keyPath;
    // A change while an earlier one is still moving starts from where the node shows it now.
    AnimationValue start = from;
    if (auto running = animationPlayer(key)) {
        std::vector<AnimatedValue> now;
        running->evaluate(0, Transaction::animationClock(), now);
        if (!now.empty() && now.back().value.index() == to.index()) start = now.back().value;
    }
    auto anim = std::make_shared<KeyframeAnimation>(keyPath);
    anim->values = {start, to};
    anim->keyTimes = {0, 1};
    anim->timingFunctions = {Transaction::timingFunction()};
    anim->duration = Transaction::animationDuration();
    anim->usesSceneTimeBase = false;
    addAnimation(anim, key);
}

void Node::setPosition(const glm::vec3& p) {
    const glm::vec3 old = m_position;
    m_position = p;
    markWorldDirty();
    modelChanged("position", old, p);
}

void Node::setOrientation(const glm::quat& q) {
    const glm::quat old = m_orientation;
    m_orientation = glm::normalize(q);
    m_eulerAngles = eulerAnglesFromQuat(m_orientation);
    markWorldDirty();
    modelChanged("orientation", old, m_orientation);
}

void Node::setEulerAngles(const glm::vec3& e) {
    const glm::vec3 old = m_eulerAngles;
    m_eulerAngles = e;
    m_orientation = quatFromEulerAngles(e);
    markWorldDirty();
    modelChanged("eulerAngles", old, e);
}

glm::vec4 Node::rotation() const {
    const glm::quat q = m_orientation.w < 0 ? -m_orientation : m_orientation;
    const float angle = 2 * std::acos(std::clamp(q.w, -1.0f, 1.0f));
    const float s = std::sqrt(std::max(0.0f, 1 - q.w * q.w));
    if (s < 1e-6f) return {0, 0, 1, 0};
    return {q.x / s, q.y / s, q.z / s, angle};
}

void Node::setRotation(const glm::vec4& r) {
    const glm::vec3 axis(r);
    const float len = glm::length(axis);
    setOrientation(len > 0 ? glm::angleAxis(r.w, axis / len) : glm::quat(1, 0, 0, 0));
}

void Node::setScale(const glm::vec3& s) {
    const glm::vec3 old = m_scale;
    m_scale = s;
    markWorldDirty();
    modelChanged("scale", old, s);
}

void Node::setPivot(const glm::mat4& p) {
    m_pivot = p;
    m_hasPivot = p != glm::mat4(1.0f);
    markWorldDirty();
}

glm::mat4 Node::transform() const {
    return composeTransform(m_position, m_orientation, m_scale);
}

void Node::setTransform(const glm::mat4& m) {
    glm::vec3 p, s;
    glm::quat q;
    decomposeTransform(m, p, q, s);
    m_position = p;
    m_orientation = q;
    m_eulerAngles = eulerAnglesFromQuat(q);
    m_scale = s;
    markWorldDirty();
}

glm::mat4 Node::localMatrix() const {
    glm::mat4 m = transform();
    if (m_hasPivot) m = m * glm::inverse(m_pivot);
    return m;
}

void Node::markWorldDirty() {
    // A dirty node's descendants are always dirty too (cleaning a node cleans its ancestors first),
    // so the walk can stop at the first node that is already dirty.
    if (m_worldDirty) return;
    m_worldDirty = true;
    for (const auto& c : m_children) c->markWorldDirty();
}

const glm::mat4& Node::worldTransform() const {
    if (m_worldDirty) {
        auto p = m_parent.lock();
        m_world = p ? p->worldTransform() * localMatrix() : localMatrix();
        m_worldDirty = false;
    }
    return m_world;
}

void Node::setWorldTransform(const glm::mat4& m) {
    auto p = parent();
    glm::mat4 local = p ? glm::inverse(p->worldTransform()) * m : m;
    if (m_hasPivot) local = local * m_pivot;
    setTransform(local);
}

glm::vec3 Node::worldPosition() const {
    return glm::vec3(worldTransform()[3]);
}

void Node::setWorldPosition(const glm::vec3& w) {
    auto p = parent();
    const glm::vec3 local = p ? glm::vec3(glm::inverse(p->worldTransform()) * glm::vec4(w, 1)) : w;
    // The pivot moves the origin too: keep the pivot's offset out of the position.
    glm::vec3 offset(0);
    if (m_hasPivot) offset = glm::vec3(transform() * glm::inverse(m_pivot) * glm::vec4(0, 0, 0, 1)) - m_position;
    setPosition(local - offset);
}

glm::quat Node::worldOrientation() const {
    glm::vec3 p, s;
    glm::quat q;
    decomposeTransform(worldTransform(), p, q, s);
    return q;
}

glm::vec3 Node::worldFront() const {
    return glm::normalize(glm::vec3(worldTransform() * glm::vec4(0, 0, -1, 0)));
}

glm::vec3 Node::worldUp() const {
    return glm::normalize(glm::vec3(worldTransform() * glm::vec4(0, 1, 0, 0)));
}

glm::vec3 Node::worldRight() const {
    return glm::normalize(glm::vec3(worldTransform() * glm::vec4(1, 0, 0, 0)));
}

void Node::look(const glm::vec3& target, const glm::vec3& up) {
    const glm::vec3 dir = target - worldPosition();
    if (glm::length(dir) < 1e-12f) return;
    const glm::quat worldQ = glm::quatLookAtRH(glm::normalize(dir), up);
    auto p = parent();
    const glm::quat parentQ = p ? p->worldOrientation() : glm::quat(1, 0, 0, 0);
    setOrientation(glm::inverse(parentQ) * worldQ);
}

glm::vec3 Node::convertPosition(const glm::vec3& p, const Node* from) const {
    const glm::vec4 world = from ? from->worldTransform() * glm::vec4(p, 1) : glm::vec4(p, 1);
    return glm::vec3(glm::inverse(worldTransform()) * world);
}

glm::vec3 Node::convertPositionTo(const glm::vec3& p, const Node* to) const {
    const glm::vec4 world = worldTransform() * glm::vec4(p, 1);
    return to ? glm::vec3(glm::inverse(to->worldTransform()) * world) : glm::vec3(world);
}

glm::vec3 Node::convertVector(const glm::vec3& v, const Node* from) const {
    const glm::vec4 world = from ? from->worldTransform() * glm::vec4(v, 0) : glm::vec4(v, 0);
    return glm::vec3(glm::inverse(worldTransform()) * world);
}

glm::vec3 Node::convertVectorTo(const glm::vec3& v, const Node* to) const {
    const glm::vec4 world = worldTransform() * glm::vec4(v, 0);
    return to ? glm::vec3(glm::inverse(to->worldTransform()) * world) : glm::vec3(world);
}

glm::mat4 Node::convertTransform(const glm::mat4& m, const Node* from) const {
    const glm::mat4 world = from ? from->worldTransform() * m : m;
    return glm::inverse(worldTransform()) * world;
}

glm::mat4 Node::convertTransformTo(const glm::mat4& m, const Node* to) const {
    const glm::mat4 world = worldTransform() * m;
    return to ? glm::inverse(to->worldTransform()) * world : world;
}

void Node::setOpacity(double o) {
    const double old = m_opacity;
    m_opacity = o;
    modelChanged("opacity", old, o);
}

// ---- Copies -----------------------------------------------------------------------------------

std::shared_ptr<Node> Node::copyTree(bool deep) const {
    std::unordered_map<const Node*, std::shared_ptr<Node>> map;
    std::unordered_map<const Material*, std::shared_ptr<Material>> materialCopies;
    std::vector<std::pair<const Node*, Node*>> skinned;

    std::function<std::shared_ptr<Node>(const Node&)> copyNode = [&](const Node& s) {
        auto t = std::make_shared<Node>();
        map[&s] = t;
        t->m_name = s.m_name;
        t->m_position = s.m_position;
        t->m_orientation = s.m_orientation;
        t->m_eulerAngles = s.m_eulerAngles;
        t->m_scale = s.m_scale;
        t->m_pivot = s.m_pivot;
        t->m_hasPivot = s.m_hasPivot;
        t->m_hidden = s.m_hidden;
        t->m_opacity = s.m_opacity;
        t->m_categoryBitMask = s.m_categoryBitMask;
        t->m_renderingOrder = s.m_renderingOrder;
        t->m_castsShadow = s.m_castsShadow;
        t->m_constraints = s.m_constraints;
        // Players: new players over the same animations, in the same play state.
        for (const auto& key : s.animationKeys()) {
            if (auto player = s.animationPlayer(key)) {
                auto p = AnimationPlayer::make(player->animation());
                p->setSpeed(player->speed());
                if (player->isPlaying()) p->play();
                p->setPaused(player->isPaused());
                t->addAnimationPlayer(p, key);
            }
        }
        if (deep) {
            if (s.m_geometry) {
                auto g = s.m_geometry->copy();
                std::vector<std::shared_ptr<Material>> mats;
                for (const auto& m : g->materials()) {
                    if (!m) {
                        mats.push_back(nullptr);
                        continue;
                    }
                    auto& c = materialCopies[m.get()];
                    if (!c) c = m->copy();
                    mats.push_back(c);
                }
                g->setMaterials(std::move(mats));
                t->m_geometry = g;
            }
            t->m_camera = s.m_camera ? std::make_shared<Camera>(*s.m_camera) : nullptr;
            t->m_light = s.m_light ? std::make_shared<Light>(*s.m_light) : nullptr;
            if (s.m_morpher) {
                auto m = std::make_shared<Morpher>(*s.m_morpher);
                for (auto& target : m->targets) target = target ? target->copy() : nullptr;
                t->m_morpher = m;
            }
        } else {
            t->m_geometry = s.m_geometry;
            t->m_camera = s.m_camera;
            t->m_light = s.m_light;
            t->m_morpher = s.m_morpher;
        }
        if (s.m_skinner) skinned.emplace_back(&s, t.get());
        for (const auto& c : s.m_children) {
            auto cc = copyNode(*c);
            cc->m_parent = t;
            t->m_children.push_back(cc);
        }
        return t;
    };
    auto top = copyNode(*this);

    // Skinners follow the copied joints where the joints were copied too.
    for (auto [src, dst] : skinned) {
        const Skinner& s = *src->m_skinner;
        auto k = std::make_shared<Skinner>(s);
        if (deep && dst->m_geometry && s.baseGeometry == src->m_geometry) k->baseGeometry = dst->m_geometry;
        std::vector<std::shared_ptr<Node>> bones;
        for (const auto& b : s.bones()) {
            auto it = b ? map.find(b.get()) : map.end();
            bones.push_back(it != map.end() ? it->second : b);
        }
        k->setBones(bones);
        if (auto sk = s.skeleton()) {
            auto it = map.find(sk.get());
            k->setSkeleton(it != map.end() ? it->second : sk);
        }
        dst->m_skinner = k;
    }
    return top;
}

std::shared_ptr<Node> Node::clone() const {
    return copyTree(false);
}

std::shared_ptr<Node> Node::deepCopy() const {
    return copyTree(true);
}

// ---- Bounds -----------------------------------------------------------------------------------

BoundingBox Node::geometryBoundingBox() const {
    return m_geometry ? m_geometry->boundingBox() : BoundingBox{};
}

BoundingBox Node::boundingBox() const {
    BoundingBox box = geometryBoundingBox();
    for (const auto& c : m_children) box.extend(c->boundingBox().transformed(c->localMatrix()));
    return box;
}

BoundingBox Node::worldBoundingBox() const {
    BoundingBox box = geometryBoundingBox().transformed(worldTransform());
    for (const auto& c : m_children) box.extend(c->worldBoundingBox());
    return box;
}

BoundingSphere Node::boundingSphere() const {
    return sphereAround(boundingBox());
}

BoundingSphere Node::worldBoundingSphere() const {
    const BoundingSphere local = boundingSphere();
    const glm::mat4& w = worldTransform();
    const float s = std::max({glm::length(glm::vec3(w[0])), glm::length(glm::vec3(w[1])), glm::length(glm::vec3(w[2]))});
    return {glm::vec3(w * glm::vec4(local.center, 1)), local.radius * s};
}

// ---- Presentation -----------------------------------------------------------------------------

namespace {

bool applyNodeValue(NodePresentation& p, const std::string& key, const AnimationValue& value) {
    if (key.rfind("position", 0) == 0) return applyAnimatedVec3(p.position, "position", key, value);
    if (key.rfind("eulerAngles", 0) == 0) {
        if (!applyAnimatedVec3(p.eulerAngles, "eulerAngles", key, value)) return false;
        p.orientation = quatFromEulerAngles(p.eulerAngles);
        return true;
    }
    if (key.rfind("scale", 0) == 0) return applyAnimatedVec3(p.scale, "scale", key, value);
    if (key == "orientation") {
        if (auto q = std::get_if<glm::quat>(&value)) p.orientation = *q;
        else if (auto v = std::get_if<glm::vec4>(&value)) p.orientation = glm::quat(v->w, v->x, v->y, v->z);
        else return false;
        p.orientation = glm::normalize(p.orientation);
        p.eulerAngles = eulerAnglesFromQuat(p.orientation);
        return true;
    }
    if (key == "rotation") {
        auto v = std::get_if<glm::vec4>(&value);
        if (!v) return false;
        const glm::vec3 axis(*v);
        p.orientation = glm::length(axis) > 0 ? glm::angleAxis(v->w, glm::normalize(axis)) : glm::quat(1, 0, 0, 0);
        p.eulerAngles = eulerAnglesFromQuat(p.orientation);
        return true;
    }
    if (key == "opacity") return applyAnimatedScalar(p.opacity, "opacity", key, value);
    if (key == "hidden") {
        double h = p.hidden ? 1 : 0;
        if (!applyAnimatedScalar(h, "hidden", key, value)) return false;
        p.hidden = h != 0;
        return true;
    }
    if (key == "transform" || key == "pivot") {
        auto m = std::get_if<glm::mat4>(&value);
        if (!m) return false;
        if (key == "pivot") {
            p.pivot = *m;
        } else {
            decomposeTransform(*m, p.position, p.orientation, p.scale);
            p.eulerAngles = eulerAnglesFromQuat(p.orientation);
        }
        return true;
    }
    return false;
}

}  // namespace

NodePresentation Node::modelPresentation() const {
    NodePresentation p;
    p.position = m_position;
    p.orientation = m_orientation;
    p.eulerAngles = m_eulerAngles;
    p.scale = m_scale;
    p.pivot = m_pivot;
    p.opacity = m_opacity;
    p.hidden = m_hidden;
    return p;
}

NodePresentation Node::presentation(double sceneTime) const {
    NodePresentation p = modelPresentation();
    if (!hasAnimations()) return p;
    for (const auto& v : animatedValues(sceneTime)) applyNodeValue(p, *v.keyPath, v.value);
    return p;
}

glm::mat4 Node::presentationWorldTransform(double sceneTime) const {
    const glm::mat4 local = presentation(sceneTime).localMatrix();
    auto p = parent();
    return p ? p->presentationWorldTransform(sceneTime) * local : local;
}

std::shared_ptr<Camera> Node::presentationCamera(double sceneTime) const {
    if (!m_camera) return nullptr;
    auto c = std::make_shared<Camera>(m_camera->presentation(sceneTime));
    for (const auto& v : animatedValues(sceneTime))
        if (v.keyPath->rfind("camera.", 0) == 0) c->applyAnimatedValue(v.keyPath->substr(7), v.value);
    return c;
}

std::shared_ptr<Light> Node::presentationLight(double sceneTime) const {
    if (!m_light) return nullptr;
    auto l = std::make_shared<Light>(m_light->presentation(sceneTime));
    for (const auto& v : animatedValues(sceneTime))
        if (v.keyPath->rfind("light.", 0) == 0) l->applyAnimatedValue(v.keyPath->substr(6), v.value);
    return l;
}

std::optional<AnimationValue> Node::presentationValue(const std::string& keyPath, double sceneTime) const {
    if (keyPath.rfind("camera.", 0) == 0) {
        auto c = presentationCamera(sceneTime);
        if (!c) return std::nullopt;
        if (auto v = c->scalarField(keyPath.substr(7))) return *v;
        return std::nullopt;
    }
    if (keyPath.rfind("light.", 0) == 0) {
        auto l = presentationLight(sceneTime);
        if (!l) return std::nullopt;
        if (auto v = l->scalarField(keyPath.substr(6))) return *v;
        return std::nullopt;
    }
    const NodePresentation p = presentation(sceneTime);
    auto vec = [&](const glm::vec3& v, const std::string& name) -> std::optional<AnimationValue> {
        if (keyPath == name) return v;
        if (keyPath.size() == name.size() + 2 && keyPath.rfind(name + ".", 0) == 0) {
            const char c = keyPath.back();
            if (c >= 'x' && c <= 'z') return double(v[c - 'x']);
        }
        return std::nullopt;
    };
    if (auto v = vec(p.position, "position")) return v;
    if (auto v = vec(p.eulerAngles, "eulerAngles")) return v;
    if (auto v = vec(p.scale, "scale")) return v;
    if (keyPath == "orientation") return p.orientation;
    if (keyPath == "opacity") return p.opacity;
    if (keyPath == "hidden") return p.hidden ? 1.0 : 0.0;
    if (keyPath == "transform") return p.transform();
    if (keyPath == "pivot") return p.pivot;
    return std::nullopt;
}

bool Node::isPresentationHidden(double sceneTime) const {
    for (const Node* n = this; n;) {
        if (n->presentation(sceneTime).hidden) return true;
        auto p = n->parent();
        n = p.get();
    }
    return false;
}

double Node::presentationWorldOpacity(double sceneTime) const {
    double o = presentation(sceneTime).opacity;
    for (auto p = parent(); p; p = p->parent()) o *= p->presentation(sceneTime).opacity;
    return o;
}

void Node::updatePresentation(double sceneTime) {
    auto p = parent();
    glm::mat4 parentWorld(1.0f);
    double parentOpacity = 1;
    bool parentHidden = false;
    if (p) {
        parentWorld = p->presentationWorldTransform(sceneTime);
        parentOpacity = p->presentationWorldOpacity(sceneTime);
        parentHidden = p->isPresentationHidden(sceneTime);
    }
    updatePresentationRecursive(sceneTime, parentWorld, parentOpacity, parentHidden, nullptr);
}

void Node::updatePresentationRecursive(double sceneTime, const glm::mat4& parentWorld, double parentOpacity,
                                       bool parentHidden, const glm::mat4* pointOfViewWorld) {
    if (!hasAnimations()) {
        m_presentationWorld = parentWorld * localMatrix();
        m_presentationOpacity = parentOpacity * m_opacity;
        m_presentationHidden = parentHidden || m_hidden;
    } else {
        const NodePresentation p = presentation(sceneTime);
        m_presentationWorld = parentWorld * p.localMatrix();
        m_presentationOpacity = parentOpacity * p.opacity;
        m_presentationHidden = parentHidden || p.hidden;
    }
    if (!m_constraints.empty()) {
        const ConstraintContext context{sceneTime, pointOfViewWorld};
        for (const auto& c : m_constraints)
            if (c) m_presentationWorld = c->apply(*this, m_presentationWorld, parentWorld, context);
    }
    for (const auto& c : m_children)
        c->updatePresentationRecursive(sceneTime, m_presentationWorld, m_presentationOpacity, m_presentationHidden,
                                       pointOfViewWorld);
}

}  // namespace pivora
