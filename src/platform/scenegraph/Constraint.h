// Constraints adjust a node's world transform after its animations, each time the scene is brought
// to a time (Scene::updateAtTime): a billboard turns the node to face the point of view, a look-at
// turns its −Z axis towards a target, a distance constraint keeps it within a range of a target, and
// a transform constraint hands the transform to a function of the caller's (which may also use the
// call to refresh something every frame). A node's constraints apply in order, each blended by its
// influence factor; the node's children follow the constrained transform.
//
// Constraints are reference types shared by clones. Targets are held weakly: a constraint whose
// target is gone does nothing.
#pragma once

#include "platform/archive/KeyedCodable.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <memory>

namespace pivora {

class Node;

// What a constraint may look at while it is evaluated.
struct ConstraintContext {
    double sceneTime = 0;
    const glm::mat4* pointOfViewWorld = nullptr;  // null when the pass has no point of view
};

class Constraint : public KeyedCodable {
public:
    ~Constraint() override = default;

    double influenceFactor = 1;  // 0: no effect; 1: the full correction

    // The constrained world transform of `node`, given its world transform and its parent's.
    virtual glm::mat4 apply(const Node& node, const glm::mat4& world, const glm::mat4& parentWorld,
                            const ConstraintContext& context) const = 0;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

protected:
    Constraint() = default;
};

class BillboardConstraint : public Constraint {
public:
    enum Axes : unsigned { AxisX = 1, AxisY = 2, AxisZ = 4, AllAxes = 7 };
    static std::shared_ptr<BillboardConstraint> make() { return std::make_shared<BillboardConstraint>(); }

    unsigned freeAxes = AllAxes;  // AxisY alone turns the node about the world's up axis only

    glm::mat4 apply(const Node& node, const glm::mat4& world, const glm::mat4& parentWorld,
                    const ConstraintContext& context) const override;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

class LookAtConstraint : public Constraint {
public:
    static std::shared_ptr<LookAtConstraint> make(const std::shared_ptr<Node>& target) {
        auto c = std::make_shared<LookAtConstraint>();
        c->setTarget(target);
        return c;
    }

    std::shared_ptr<Node> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<Node>& t) { m_target = t; }
    glm::vec3 localFront{0, 0, -1};
    glm::vec3 worldUp{0, 1, 0};

    glm::mat4 apply(const Node& node, const glm::mat4& world, const glm::mat4& parentWorld,
                    const ConstraintContext& context) const override;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    std::weak_ptr<Node> m_target;
};

class DistanceConstraint : public Constraint {
public:
    static std::shared_ptr<DistanceConstraint> make(const std::shared_ptr<Node>& target) {
        auto c = std::make_shared<DistanceConstraint>();
        c->setTarget(target);
        return c;
    }

    std::shared_ptr<Node> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<Node>& t) { m_target = t; }
    double minimumDistance = 0;
    double maximumDistance = 1e30;

    glm::mat4 apply(const Node& node, const glm::mat4& world, const glm::mat4& parentWorld,
                    const ConstraintContext& context) const override;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    std::weak_ptr<Node> m_target;
};

// Runs a function of the caller's. In world space it receives and returns the world transform; in
// local space the transform relative to the parent. Not stored in archives (a function cannot be).
class TransformConstraint : public Constraint {
public:
    using Block = std::function<glm::mat4(const Node& node, const glm::mat4& transform)>;
    TransformConstraint(bool worldSpace, Block block) : m_worldSpace(worldSpace), m_block(std::move(block)) {}
    static std::shared_ptr<TransformConstraint> make(bool worldSpace, Block block) {
        return std::make_shared<TransformConstraint>(worldSpace, std::move(block));
    }
    bool isWorldSpace() const { return m_worldSpace; }

    glm::mat4 apply(const Node& node, const glm::mat4& world, const glm::mat4& parentWorld,
                    const ConstraintContext& context) const override;

private:
    bool m_worldSpace;
    Block m_block;
};

}  // namespace pivora
