#include "canvas/camera/RotationModel.h"

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"

#include <numbers>

namespace pivora {

std::optional<RotationType> rotationTypeForCommand(const std::string& identifier) {
    static const std::pair<const char*, RotationType> table[] = {
        {"x.up", RotationType::top},       {"x.down", RotationType::bottom},     {"y.up", RotationType::leading},
        {"y.down", RotationType::trailing}, {"z.up", RotationType::topTrailing}, {"z.down", RotationType::topLeading}};
    for (const auto& [token, type] : table)
        if (identifier.find(token) != std::string::npos) return type;
    return std::nullopt;
}

glm::dvec3 RotationModel::rotatedEulerAngles(RotationType type, double value) const {
    auto node = rotationNode.lock();
    if (!node) return glm::dvec3(0);
    glm::dvec3 angles(node->eulerAngles());
    const double step = 2 * std::numbers::pi / (8 / value);
    switch (type) {
        case RotationType::middle: return glm::dvec3(0);
        case RotationType::top: angles.x += step; break;
        case RotationType::bottom: angles.x -= step; break;
        case RotationType::leading: angles.y += step; break;
        case RotationType::trailing: angles.y -= step; break;
        case RotationType::topTrailing: angles.z += step; break;
        case RotationType::topLeading: angles.z -= step; break;
        case RotationType::bottomTrailing:
        case RotationType::bottomLeading: break;
    }
    return angles;
}

void RotationModel::rotate(RotationType type, bool fine) {
    auto edit = delegate.lock();
    if (edit) edit->beginCameraWidgetEdit();
    const glm::dvec3 angles = rotatedEulerAngles(type, fine ? 0.1 : 0.5);
    if (auto node = rotationNode.lock()) {
        ScopedTransaction transaction(0.1);
        Transaction::setTimingFunction(TimingFunction::easeOut());
        node->setEulerAngles(glm::vec3(angles));
    }
    if (edit) edit->commitCameraWidgetEdit();
}

}  // namespace pivora
