// The 3D text labels of one device. `SceneLabel` is one label: its text (with its font), colour,
// place in the device's label container and whether it is drawn flat. `SceneLabelStore` holds the
// labels of a device under the eight position names with the settings they share (container scale,
// label node scale, padding, orientation mode, levitation). The store builds no nodes: every visible
// change goes to its delegate, the canvas (`SceneLabelStoreDelegate`), which lays the labels out
// and supplies the undo manager and the document state.
//
// A store lives in its device's DeviceState and is archived as "Pivora.SceneLabelStore" (labels as
// "Pivora.SceneLabel", their text as "Pivora.LabelText"). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/archive/KeyedCodable.h"
#include "platform/foundation/Color.h"
#include "scene/devices/DeviceLabelAttachment.h"
#include "state/services/StateServices.h"

namespace pivora {

class PivoraState;
class SceneLabelStore;
class UndoManager;

// A label's font: a family (matched through the system's font configuration) at a point size.
struct LabelFont {
    std::string name = "HelveticaNeue-Bold";
    double pointSize = 50;
    friend bool operator==(const LabelFont&, const LabelFont&) = default;
};

// Text with the attributes that apply to all of it: the font, and others kept by name.
class LabelText final : public KeyedCodable {
public:
    LabelText() = default;
    LabelText(std::string string, std::optional<LabelFont> font) : string(std::move(string)), font(std::move(font)) {}
    std::string string;
    std::optional<LabelFont> font;
    std::map<std::string, std::string> otherAttributes;
    bool empty() const { return string.empty(); }
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
    friend bool operator==(const LabelText& a, const LabelText& b) {
        return a.string == b.string && a.font == b.font && a.otherAttributes == b.otherAttributes;
    }
};

class SceneLabel final : public KeyedCodable {
public:
    static Color systemGray() { return Color::srgb(142 / 255.0, 142 / 255.0, 147 / 255.0); }
    SceneLabel() = default;  // for the unarchiver
    SceneLabel(LabelText text, Color color, std::optional<glm::dvec3> position)
        : text(std::move(text)), color(std::move(color)), position(position) {}
    static std::shared_ptr<SceneLabel> make(LabelText text, Color color, std::optional<glm::dvec3> position) {
        return std::make_shared<SceneLabel>(std::move(text), std::move(color), position);
    }

    LabelText text;
    Color color = systemGray();
    std::optional<glm::dvec3> position;
    bool simpleRendering = false;

    std::shared_ptr<SceneLabel> copy() const;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

// The canvas that shows a store's labels.
class SceneLabelStoreDelegate {
public:
    virtual ~SceneLabelStoreDelegate() = default;
    virtual std::shared_ptr<UndoManager> labelUndoManager() const = 0;
    virtual std::shared_ptr<PivoraState> labelDocumentState() const = 0;
    virtual void layoutSceneLabel(SceneLabelStore& store, const std::string& name, const SceneLabel& label) = 0;
    virtual void layoutAllSceneLabels(SceneLabelStore& store) = 0;
    virtual void applySceneLabelLevitation(SceneLabelStore& store) = 0;
    virtual void applySceneLabelAngles(SceneLabelStore& store) = 0;
};

// The eight label slots in their enumeration order, and their names.
enum class SceneLabelPosition { top, bottom, leftTop, leftCenter, leftBottom, rightTop, rightCenter, rightBottom };
const std::vector<SceneLabelPosition>& allSceneLabelPositions();
std::string sceneLabelPositionName(SceneLabelPosition position);
// The box labels are placed around (a device's box in its parent's space).
using SceneLabelBounds = LabelLayoutBox;
// Where a label of a position is anchored at `offset` from the box.
glm::dvec3 sceneLabelAnchor(const SceneLabelBounds& bounds, SceneLabelPosition position, double offset);

class SceneLabelStore final : public StateLabelStore, public std::enable_shared_from_this<SceneLabelStore> {
public:
    using Labels = std::map<std::string, std::shared_ptr<SceneLabel>>;

    // The order of `allPositions`: top, bottom, the right side, then the left side.
    static const std::vector<std::string>& defaultPositions();
    static std::shared_ptr<SceneLabelStore> make() { return std::make_shared<SceneLabelStore>(); }
    // Eight empty grey labels placed around the box, with scale, padding and node scale from it.
    static std::shared_ptr<SceneLabelStore> makeDefault(const SceneLabelBounds& bounds);

    double scale = 1.0;
    std::optional<double> labelNodeScale;
    double padding = 0.01;
    std::vector<std::string> allPositions = defaultPositions();
    std::weak_ptr<SceneLabelStoreDelegate> delegate;

    int64_t angle() const { return m_angle; }
    float levitation() const { return m_levitation; }
    const Labels& all() const { return m_all; }
    // Each change lays out through the delegate and registers its undo step ("Change Label Angle",
    // "Change Label Levitation", "Change Label").
    void setAngle(int64_t angle);
    void setLevitation(float levitation);
    void setAll(Labels labels);
    // Replaces the labels with no undo step and no layout.
    void replaceAllQuietly(Labels labels) { m_all = std::move(labels); }

    void registerUndo(const std::string& actionName, std::function<void(SceneLabelStore&)> handler);
    // The stored label, or a new empty grey unplaced one that is not stored.
    std::shared_ptr<SceneLabel> label(const std::string& name) const;
    void setLabel(const std::shared_ptr<SceneLabel>& label, const std::string& name);
    // Empties the text of a stored label that has any.
    void setLabelText(const std::string& name);
    void setLabelString(const std::string& string, const std::string& name);
    void applyFontName(const std::string& fontName);
    void applyFontSize(float size);
    // Empty texts and grey colours for every stored label; no undo step.
    void clearAll();

    std::shared_ptr<StateLabelStore> duplicate() const override;
    std::shared_ptr<SceneLabelStore> duplicateStore() const;
    std::vector<uint8_t> archivedData() const;
    static std::shared_ptr<SceneLabelStore> unarchive(const std::vector<uint8_t>& bytes);

    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    int64_t m_angle = 0;
    float m_levitation = 0;
    Labels m_all;
};

// The x-height of the default label font at one point, for the side labels' vertical correction.
double defaultLabelFontXHeightPerPoint();

void registerSceneLabelArchiveClasses();
std::vector<uint8_t> archiveSceneLabelStore(const std::shared_ptr<StateLabelStore>& store);
std::shared_ptr<StateLabelStore> unarchiveSceneLabelStore(const std::vector<uint8_t>& bytes);

}  // namespace pivora
