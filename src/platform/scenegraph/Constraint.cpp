#include "platform/scenegraph/Constraint.h"

#include "platform/archive/KeyedUnarchiver.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/SceneMath.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace pivora {

namespace {

// Replaces the rotation of a world transform, keeping its translation and axis scales.
glm::mat4 withRotation(const glm::mat4& world, const glm::quat& q) {
    glm::vec3 p, s;
    glm::quat old;
    decomposeTransform(world, p, old, s);
    return composeTransform(p, q, s);
}

glm::mat4 blend(const glm::mat4& from, const glm::mat4& to, double influence) {
    if (influence >= 1) return to;
    if (influence <= 0) return from;
    glm::vec3 p0, s0, p1, s1;
    glm::quat q0, q1;
    decomposeTransform(from, p0, q0, s0);
    decomposeTransform(to, p1, q1, s1);
    const float t = float(influence);
    return composeTransform(glm::mix(p0, p1, t), glm::slerp(q0, q1, t), glm::mix(s0, s1, t));
}

// The shortest rotation taking unit vector u onto unit vector v.
glm::quat rotationBetween(const glm::vec3& u, const glm::vec3& v) {
    const float d = glm::dot(u, v);
    if (d < -0.999999f) {
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), u);
        if (glm::length(axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), u);
        return glm::angleAxis(3.14159265358979f, glm::normalize(axis));
    }
    const glm::vec3 c = glm::cross(u, v);
    return glm::normalize(glm::quat(1 + d, c.x, c.y, c.z));
}

}  // namespace

void Constraint::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeDouble(influenceFactor, "influenceFactor");
}

void Constraint::initWithCoder(KeyedUnarchiver& c) {
    influenceFactor = c.containsValueForKey("influenceFactor") ? c.decodeDouble("influenceFactor") : 1;
}

glm::mat4 BillboardConstraint::apply(const Node&, const glm::mat4& world, const glm::mat4&,
                                     const ConstraintContext& context) const {
    if (!context.pointOfViewWorld) return world;
    const glm::mat4& pov = *context.pointOfViewWorld;
    glm::quat q;
    if ((freeAxes & AllAxes) == AllAxes) {
        // Face the viewer squarely: the same orientation as the point of view.
        glm::vec3 p, s;
        decomposeTransform(pov, p, q, s);
    } else if (freeAxes & AxisY) {
        // Turn about the up axis only, towards the viewer's position.
        const glm::vec3 d = glm::vec3(pov[3]) - glm::vec3(world[3]);
        if (d.x * d.x + d.z * d.z < 1e-12f) return world;
        q = glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0, 1, 0));
    } else {
        return world;
    }
    return blend(world, withRotation(world, q), influenceFactor);
}

void BillboardConstraint::encodeWithCoder(KeyedArchiveEncoder& c) {
    Constraint::encodeWithCoder(c);
    c.encodeInt(int(freeAxes), "freeAxes");
}

void BillboardConstraint::initWithCoder(KeyedUnarchiver& c) {
    Constraint::initWithCoder(c);
    freeAxes = c.containsValueForKey("freeAxes") ? unsigned(c.decodeInt("freeAxes")) & AllAxes : AllAxes;
}

glm::mat4 LookAtConstraint::apply(const Node&, const glm::mat4& world, const glm::mat4&,
                                  const ConstraintContext& context) const {
    auto t = target();
    if (!t) return world;
    const glm::vec3 from(world[3]);
    const glm::vec3 to(t->presentationWorldTransform(context.sceneTime)[3]);
    const glm::vec3 dir = to - from;
    if (glm::length(dir) < 1e-9f) return world;
    // The rotation that takes localFront onto the direction, with the given up as far as possible.
    const glm::quat lookFrontToMinusZ = rotationBetween(glm::normalize(localFront), glm::vec3(0, 0, -1));
    const glm::quat q = glm::quatLookAtRH(glm::normalize(dir), worldUp) * lookFrontToMinusZ;
    return blend(world, withRotation(world, q), influenceFactor);
}

void LookAtConstraint::encodeWithCoder(KeyedArchiveEncoder& c) {
    Constraint::encodeWithCoder(c);
    c.encodeConditionalObject(target(), "target");
    c.encodeObject(ArchiveValue(ArchivedVector{{localFront.x, localFront.y, localFront.z}}), "localFront");
    c.encodeObject(ArchiveValue(ArchivedVector{{worldUp.x, worldUp.y, worldUp.z}}), "worldUp");
}

void LookAtConstraint::initWithCoder(KeyedUnarchiver& c) {
    Constraint::initWithCoder(c);
    setTarget(c.decodeObjectOfClass<Node>("target"));
    auto read = [&](const char* key, glm::vec3& out) {
        const ArchiveValue v = c.decodeObject(key);
        if (const ArchivedVector* av = v.asVector(); av && av->components.size() == 3)
            out = {float(av->components[0]), float(av->components[1]), float(av->components[2])};
    };
    read("localFront", localFront);
    read("worldUp", worldUp);
}

glm::mat4 DistanceConstraint::apply(const Node&, const glm::mat4& world, const glm::mat4&,
                                    const ConstraintContext& context) const {
    auto t = target();
    if (!t) return world;
    const glm::vec3 centre(t->presentationWorldTransform(context.sceneTime)[3]);
    const glm::vec3 p(world[3]);
    const glm::vec3 d = p - centre;
    const double len = glm::length(d);
    double want = std::clamp(len, minimumDistance, std::max(minimumDistance, maximumDistance));
    if (want == len || len < 1e-12) return world;
    glm::mat4 out = world;
    out[3] = glm::vec4(centre + d * float(want / len), 1);
    return blend(world, out, influenceFactor);
}

void DistanceConstraint::encodeWithCoder(KeyedArchiveEncoder& c) {
    Constraint::encodeWithCoder(c);
    c.encodeConditionalObject(target(), "target");
    c.encodeDouble(minimumDistance, "minimumDistance");
    c.encodeDouble(maximumDistance, "maximumDistance");
}

void DistanceConstraint::initWithCoder(KeyedUnarchiver& c) {
    Constraint::initWithCoder(c);
    setTarget(c.decodeObjectOfClass<Node>("target"));
    minimumDistance = c.decodeDouble("minimumDistance");
    maximumDistance = c.containsValueForKey("maximumDistance") ? c.decodeDouble("maximumDistance") : 1e30;
}

glm::mat4 TransformConstraint::apply(const Node& node, const glm::mat4& world, const glm::mat4& parentWorld,
                                     const ConstraintContext&) const {
    if (!m_block) return world;
    glm::mat4 result;
    if (m_worldSpace) {
        result = m_block(node, world);
    } else {
        const glm::mat4 local = glm::inverse(parentWorld) * world;
        result = parentWorld * m_block(node, local);
    }
    return blend(world, result, influenceFactor);
}

}  // namespace pivora
