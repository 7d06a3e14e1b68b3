// The canvas side of 3D labels: turns each device's SceneLabelStore into nodes under the device's
// label container ("Device Labels Attachment <id>" / "Labels" / one node per position name with
// extruded text, or a flat "simpleTextPlane"), keeps them in step with the store as its delegate,
// and attaches the stores when a scene is assembled or a device is added. The document's canvas
// owns one; it holds the document state weakly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "scene/labels/SceneLabelStore.h"

class QImage;

namespace pivora {

class Device;
class Node;
class Scene;

// The flat rendering of a label: its picture at eight times the plane's size, the plane's size in
// text points and where the text starts inside it (y: the room left for descenders).
struct SimpleTextLayout {
    std::shared_ptr<const QImage> image;
    double width = 0, height = 0;
    double originY = 0;
};
std::optional<SimpleTextLayout> makeSimpleTextLayout(const LabelText& text, const Color& color);

class SceneLabelCanvas final : public SceneLabelStoreDelegate, public std::enable_shared_from_this<SceneLabelCanvas> {
public:
    explicit SceneLabelCanvas(std::weak_ptr<PivoraState> state) : m_state(std::move(state)) {}
    static std::shared_ptr<SceneLabelCanvas> make(std::weak_ptr<PivoraState> state) {
        return std::make_shared<SceneLabelCanvas>(std::move(state));
    }

    void attachSceneLabels(const std::shared_ptr<Device>& device);
    void attachAllSceneLabels();
    void adoptSceneLabelStores();
    // The device's store, made around its box and attached when it has none; null without device or box.
    std::shared_ptr<SceneLabelStore> ensureSceneLabelStore(const std::string& deviceID);

    void applySceneLabelScales(SceneLabelStore& store, Device& device);
    void ensureSceneLabelPositions(SceneLabelStore& store, Device& device);
    static std::shared_ptr<Node> makeSceneLabelNode(const std::shared_ptr<Node>& container, const SceneLabelStore& store,
                                                    const std::string& name, const glm::dvec3& position);
    static void removeBillboardConstraints(Node& node);

    // SceneLabelStoreDelegate
    std::shared_ptr<UndoManager> labelUndoManager() const override;
    std::shared_ptr<PivoraState> labelDocumentState() const override { return m_state.lock(); }
    void layoutSceneLabel(SceneLabelStore& store, const std::string& name, const SceneLabel& label) override;
    void layoutAllSceneLabels(SceneLabelStore& store) override;
    void applySceneLabelLevitation(SceneLabelStore& store) override;
    void applySceneLabelAngles(SceneLabelStore& store) override;

private:
    std::shared_ptr<Device> deviceOf(const SceneLabelStore& store) const;
    void postUpdated(SceneLabelStore& store);
    std::weak_ptr<PivoraState> m_state;
};

}  // namespace pivora
