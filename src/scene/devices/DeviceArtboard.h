// DeviceArtboard: an imported design artboard as a device shows it: its layers float in front of the
// model's artboard placeholder node, one plane per layer, lifted apart by the levitation amount.
// The document keeps the artboard's coded form (`SketchArtboard` of the state); this is the live
// object the device holds and attaches to its scene.
//
// Held by std::shared_ptr by the device that shows it; refers weakly to that device, which it asks
// to colour and resize the screen and to show a full-size background layer as the screen's image.
// Assigning a placeholder node builds the layer nodes under it; the artboard never removes them on
// its own otherwise. Main thread only.
#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Device;
class DeviceModel;
class Node;

// One layer of an artboard: its rectangle in artboard points (origin top left, y down), name,
// pixels and stacking place (0 is the bottom).
struct SketchLayer {
    Rect frame;
    std::string name;
    ImageRef image;
    int index = 0;
};

class DeviceArtboard : public std::enable_shared_from_this<DeviceArtboard> {
public:
    static std::shared_ptr<DeviceArtboard> make() { return std::make_shared<DeviceArtboard>(); }

    bool screenAnchorIsCenter = true;  // the placeholder geometry's origin is its centre
    double artboardScale = 5.0;        // pixels per artboard point of exported layer images
    std::vector<SketchLayer> layers;
    ImageRef completeArtboard;  // "Artboard.png" of an export folder
    std::optional<Size> size;   // in artboard points
    double levitationScale = 0.1;
    std::weak_ptr<Device> delegate;
    std::optional<Color> artboardBackgroundColor;
    std::shared_ptr<DeviceModel> deviceModel;  // explosion does nothing without it
    std::optional<std::string> requestedSceneName;

    const std::shared_ptr<Node>& screenPlaceholder() const { return m_screenPlaceholder; }
    // Stores the node and, when it is one, rebuilds the layer nodes under it.
    void setScreenPlaceholder(const std::shared_ptr<Node>& node);
    // Stores the node without building layers (a device loading a folder builds them itself).
    void setScreenPlaceholderWithoutExploding(const std::shared_ptr<Node>& node) { m_screenPlaceholder = node; }

    double itemLevitation() const { return m_itemLevitation; }
    // Stores the amount and re-places the layers at amount × levitationScale.
    void setItemLevitation(double levitation);
    void setItemLevitationWithoutPlacing(double levitation) { m_itemLevitation = levitation; }

    // Sets the z of every child of the placeholder, in child order, for a levitation in scene units.
    void changeLevitation(double levitation);
    // The z of a layer at spacing fraction `position` and levitation `levitation` (scene units),
    // measured from the front face of the placeholder's geometry.
    double layerDepth(double position, double levitation);
    // The largest x scale of the placeholder and its ancestors, read once and kept; 1 without one.
    double deviceScaling();

    // Reads an export folder: "Artboard.png" is the complete image; every other file is a layer
    // whose name carries its fields; sub-folders are read into the same artboard.
    void loadFromFolder(const std::string& folder);
    // Builds one plane node per layer under `node`, removing its children first.
    void addExplodedLayers(const std::shared_ptr<Node>& node);

private:
    std::shared_ptr<Node> m_screenPlaceholder;
    double m_itemLevitation = 0;
    std::optional<double> m_deviceScaling;
};

}  // namespace pivora
