// The baked shadow planes of one device scene: flat planes with shadow pictures, each a direct
// child of a group node named "Shadows". One plane is shown at a time; it can be picked by name
// (the node name or its display name, "long_and_smooth_shadow" → "Long And Smooth"), moved and
// scaled along its two plane axes relative to where it stood when the controller recorded it.
//
// Made by the device scene when it finds at least one "Shadows" group; the shadow coordinator
// enables it and selects, moves and scales planes from the document's stored values. Main thread.
#pragma once

#include <glm/vec3.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Node;

class MultiShadowsController {
public:
    enum class PlaneAxis { x, y, z };

    explicit MultiShadowsController(std::vector<std::shared_ptr<Node>> rootNodes);

    std::vector<std::shared_ptr<Node>> rootNodes;
    std::map<std::string, glm::vec3> baseWorldPositionsByNodeName;
    std::map<std::string, glm::vec3> baseScalesByNodeName;
    // Positions in a plane's parent's space that replace its base world position in moves.
    std::map<const Node*, glm::vec3> parentRelativePositions;
    double intensity = 0;
    bool enabled = true;

    // Display names of all named planes, without duplicates, in ascending order (set at creation).
    const std::vector<std::string>& shadowNames() const { return m_shadowNames; }

    // Records base positions and scales anew after rootNodes was replaced.
    void rebaseline();
    static std::vector<std::shared_ptr<Node>> allShadowPlanes(const std::vector<std::shared_ptr<Node>>& roots);
    std::optional<std::string> visibleShadowName() const;
    std::shared_ptr<Node> defaultShadowNode() const;
    void showShadow(const std::string& name);
    void moveShadow(const std::string& name, glm::vec3 offset);
    void moveShadowNode(const std::shared_ptr<Node>& node, glm::vec3 offset);
    void scaleShadow(const std::string& name, double a, double b);
    void recordBaseWorldPositions();
    void recordBaseScales();
    static std::pair<PlaneAxis, PlaneAxis> planeAxes(const Node& node);
    static void prepareShadowRoot(const Node& root);

    // "long_and_smooth_shadow" → "Long And Smooth".
    static std::string displayName(const std::string& planeName);
    static bool matches(const Node& plane, const std::string& name);

private:
    std::vector<std::shared_ptr<Node>> matchingPlanes(const std::string& name) const;
    std::vector<std::string> m_shadowNames;
};

}  // namespace pivora
