#include "scene/labels/SceneLabelStore.h"

#include <algorithm>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/labels/TextOutlines.h"
#include "state/PivoraState.h"

namespace pivora {

// MARK: - Text and labels

void LabelText::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeObject(ArchiveValue(string), "string");
    if (font) {
        coder.encodeObject(ArchiveValue(font->name), "fontName");
        coder.encodeDouble(font->pointSize, "fontSize");
    }
    std::vector<std::pair<std::string, ArchiveValue>> others;
    for (const auto& [key, value] : otherAttributes) others.emplace_back(key, ArchiveValue(value));
    coder.encodeObject(ArchiveValue::stringDictionary(std::move(others)), "attributes");
}

void LabelText::initWithCoder(KeyedUnarchiver& coder) {
    string = coder.decodeString("string").value_or("");
    if (auto name = coder.decodeString("fontName")) {
        const double size = coder.decodeDouble("fontSize");
        font = LabelFont{*name, size > 0 ? size : 50};
    }
    const ArchiveValue others = coder.decodeObject("attributes");
    if (const auto* dictionary = others.asDictionary())
        for (const auto& [key, value] : dictionary->entries)
            if (const auto* k = key.asString())
                if (const auto* v = value.asString()) otherAttributes[*k] = *v;
}

std::shared_ptr<SceneLabel> SceneLabel::copy() const {
    auto label = make(text, color, position);
    label->simpleRendering = simpleRendering;
    return label;
}

void SceneLabel::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeObject(ArchiveValue(std::make_shared<LabelText>(text)), "text");
    coder.encodeObject(ArchiveValue(color), "color");
    coder.encodeObject(position ? ArchiveValue(ArchivedVector{{position->x, position->y, position->z}}) : ArchiveValue(),
                       "position");
    coder.encodeBool(simpleRendering, "simpleRendering");
}

void SceneLabel::initWithCoder(KeyedUnarchiver& coder) {
    if (auto decoded = coder.decodeObjectOfClass<LabelText>("text")) text = *decoded;
    const ArchiveValue colorValue = coder.decodeObject("color");
    color = colorValue.asColor() ? *colorValue.asColor() : systemGray();
    const ArchiveValue positionValue = coder.decodeObject("position");
    if (const auto* vector = positionValue.asVector(); vector && vector->components.size() == 3)
        position = glm::dvec3(vector->components[0], vector->components[1], vector->components[2]);
    else position.reset();
    simpleRendering = coder.decodeBool("simpleRendering");
}

// MARK: - Positions

const std::vector<SceneLabelPosition>& allSceneLabelPositions() {
    using P = SceneLabelPosition;
    static const std::vector<P> all{P::top,      P::bottom,   P::leftTop,     P::leftCenter,
                                    P::leftBottom, P::rightTop, P::rightCenter, P::rightBottom};
    return all;
}

std::string sceneLabelPositionName(SceneLabelPosition position) {
    switch (position) {
    case SceneLabelPosition::top: return "sceneLabelTop";
    case SceneLabelPosition::bottom: return "sceneLabelBottom";
    case SceneLabelPosition::leftTop: return "sceneLabelLeftTop";
    case SceneLabelPosition::leftCenter: return "sceneLabelLeftCenter";
    case SceneLabelPosition::leftBottom: return "sceneLabelLeftBottom";
    case SceneLabelPosition::rightTop: return "sceneLabelRightTop";
    case SceneLabelPosition::rightCenter: return "sceneLabelRightCenter";
    case SceneLabelPosition::rightBottom: return "sceneLabelRightBottom";
    }
    return {};
}

namespace {

// x and y of a position around the box at `offset`; side labels lowered by `sideDrop`.
glm::dvec2 anchorXY(const SceneLabelBounds& b, SceneLabelPosition position, double offset, double sideDrop) {
    const double cx = b.min.x + (b.max.x - b.min.x) * 0.5, cy = b.min.y + (b.max.y - b.min.y) * 0.5;
    switch (position) {
    case SceneLabelPosition::top: return {cx, b.max.y + offset};
    case SceneLabelPosition::bottom: return {cx, b.min.y - offset};
    case SceneLabelPosition::leftTop: return {b.min.x - offset, b.max.y - offset + sideDrop};
    case SceneLabelPosition::leftCenter: return {b.min.x - offset, cy + sideDrop};
    case SceneLabelPosition::leftBottom: return {b.min.x - offset, b.min.y + sideDrop};
    case SceneLabelPosition::rightTop: return {b.max.x + offset, b.max.y - offset + sideDrop};
    case SceneLabelPosition::rightCenter: return {b.max.x + offset, cy + sideDrop};
    case SceneLabelPosition::rightBottom: return {b.max.x + offset, b.min.y + sideDrop};
    }
    return {cx, cy};
}

double frontZ(const SceneLabelBounds& b, double offset) {
    return b.max.z + std::max((b.max.z - b.min.z) * 0.02, offset * 0.1);
}

}  // namespace

glm::dvec3 sceneLabelAnchor(const SceneLabelBounds& bounds, SceneLabelPosition position, double offset) {
    const auto xy = anchorXY(bounds, position, offset, 0);
    return {xy.x, xy.y, frontZ(bounds, offset)};
}

double defaultLabelFontXHeightPerPoint() {
    static const double perPoint = [] {
        TextOutlines::install();
        const auto m = TextOutlines::metrics(TextOutlines::fontFromName("HelveticaNeue-Bold", 50));
        return m.xHeight / 50;
    }();
    return perPoint;
}

// MARK: - Store

const std::vector<std::string>& SceneLabelStore::defaultPositions() {
    static const std::vector<std::string> names{
        "sceneLabelTop",       "sceneLabelBottom",  "sceneLabelRightTop",    "sceneLabelRightCenter",
        "sceneLabelRightBottom", "sceneLabelLeftTop", "sceneLabelLeftCenter", "sceneLabelLeftBottom"};
    return names;
}

std::shared_ptr<SceneLabelStore> SceneLabelStore::makeDefault(const SceneLabelBounds& b) {
    const double m = std::min(b.max.x - b.min.x, b.max.y - b.min.y);
    const double pad = 0.08 * m;
    auto store = make();
    store->scale = 1.0;
    store->padding = pad;
    store->labelNodeScale = m / 250;
    const double z = frontZ(b, pad);
    const double dy = -0.5 * defaultLabelFontXHeightPerPoint() * 50 * *store->labelNodeScale;
    Labels labels;
    for (auto position : allSceneLabelPositions()) {
        const bool side = position != SceneLabelPosition::top && position != SceneLabelPosition::bottom;
        const auto xy = anchorXY(b, position, pad, side ? dy : 0);
        labels[sceneLabelPositionName(position)] = SceneLabel::make(LabelText{}, SceneLabel::systemGray(), glm::dvec3(xy.x, xy.y, z));
    }
    store->setAll(std::move(labels));
    return store;
}

void SceneLabelStore::registerUndo(const std::string& actionName, std::function<void(SceneLabelStore&)> handler) {
    auto d = delegate.lock();
    auto undo = d ? d->labelUndoManager() : nullptr;
    if (!undo) return;
    std::weak_ptr<SceneLabelStore> weak = weak_from_this();
    undo->registerUndo(this, [weak, handler] {
        if (auto self = weak.lock()) handler(*self);
    });
    undo->setActionName(actionName);
}

void SceneLabelStore::setAngle(int64_t angle) {
    const auto previous = m_angle;
    m_angle = angle;
    if (auto d = delegate.lock()) d->applySceneLabelAngles(*this);
    registerUndo("Change Label Angle", [previous](SceneLabelStore& store) { store.setAngle(previous); });
}

void SceneLabelStore::setLevitation(float levitation) {
    const auto previous = m_levitation;
    m_levitation = levitation;
    if (auto d = delegate.lock()) d->applySceneLabelLevitation(*this);
    registerUndo("Change Label Levitation", [previous](SceneLabelStore& store) { store.setLevitation(previous); });
}

void SceneLabelStore::setAll(Labels labels) {
    auto previous = std::move(m_all);
    m_all = std::move(labels);
    registerUndo("Change Label", [previous](SceneLabelStore& store) {
        store.setAll(previous);
        if (auto d = store.delegate.lock()) d->layoutAllSceneLabels(store);
    });
}

std::shared_ptr<SceneLabel> SceneLabelStore::label(const std::string& name) const {
    if (auto it = m_all.find(name); it != m_all.end()) return it->second;
    return SceneLabel::make(LabelText{}, SceneLabel::systemGray(), std::nullopt);
}

void SceneLabelStore::setLabel(const std::shared_ptr<SceneLabel>& label, const std::string& name) {
    logDebug("sl: update " + name);
    auto updated = m_all;
    updated[name] = label;
    setAll(std::move(updated));
    auto d = delegate.lock();
    if (!d) return;
    d->layoutSceneLabel(*this, name, *label);
    if (auto state = d->labelDocumentState()) state->notify("rs.labelStoreUpdated", shared_from_this(), {}, true);
}

void SceneLabelStore::setLabelText(const std::string& name) {
    auto it = m_all.find(name);
    if (it == m_all.end() || it->second->text.empty()) return;
    auto copy = it->second->copy();
    copy->text.string.clear();
    setLabel(copy, name);
}

void SceneLabelStore::setLabelString(const std::string& string, const std::string& name) {
    auto copy = label(name)->copy();
    copy->text.string = string;
    setLabel(copy, name);
}

void SceneLabelStore::applyFontName(const std::string& fontName) {
    for (const auto& name : allPositions) {
        auto it = m_all.find(name);
        if (it == m_all.end() || it->second->text.empty() || !it->second->text.font) continue;
        logDebug("updating all to " + fontName);
        auto copy = it->second->copy();
        copy->text.font = LabelFont{fontName, it->second->text.font->pointSize};
        copy->text.otherAttributes.clear();
        setLabel(copy, name);
    }
}

void SceneLabelStore::applyFontSize(float size) {
    for (const auto& name : allPositions) {
        auto it = m_all.find(name);
        if (it == m_all.end() || it->second->text.empty() || !it->second->text.font) continue;
        auto copy = it->second->copy();
        copy->text.font->pointSize = size;
        copy->text.otherAttributes.clear();
        setLabel(copy, name);
    }
}

void SceneLabelStore::clearAll() {
    for (const auto& name : allPositions)
        if (auto it = m_all.find(name); it != m_all.end()) {
            it->second->text = LabelText{};
            it->second->color = SceneLabel::systemGray();
        }
    if (auto d = delegate.lock()) d->layoutAllSceneLabels(*this);
}

std::shared_ptr<SceneLabelStore> SceneLabelStore::duplicateStore() const {
    auto copy = make();
    copy->scale = scale;
    copy->labelNodeScale = labelNodeScale;
    copy->padding = padding;
    copy->allPositions = allPositions;
    copy->m_angle = m_angle;
    copy->m_levitation = m_levitation;
    for (const auto& [name, label] : m_all) copy->m_all[name] = label->copy();
    return copy;
}

std::shared_ptr<StateLabelStore> SceneLabelStore::duplicate() const { return duplicateStore(); }

void SceneLabelStore::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeInteger(m_angle, "angle");
    coder.encodeFloat(m_levitation, "levitation");
    std::vector<std::pair<std::string, ArchiveValue>> entries;
    for (const auto& [name, label] : m_all) entries.emplace_back(name, ArchiveValue(label));
    coder.encodeObject(ArchiveValue::stringDictionary(std::move(entries)), "all");
    coder.encodeObject(ArchiveValue::real(scale), "scale");
    coder.encodeObject(ArchiveValue::real(padding), "padding");
    coder.encodeObject(labelNodeScale ? ArchiveValue::real(*labelNodeScale) : ArchiveValue(), "labelNodeScale");
}

void SceneLabelStore::initWithCoder(KeyedUnarchiver& coder) {
    m_angle = coder.decodeInteger("angle");
    m_levitation = coder.decodeFloat("levitation");
    m_all.clear();
    const ArchiveValue all = coder.decodeObjectOfClasses<SceneLabel>("all");
    if (const auto* dictionary = all.asDictionary())
        for (const auto& [key, value] : dictionary->entries)
            if (const auto* name = key.asString())
                if (auto label = value.asObjectOf<SceneLabel>()) m_all[*name] = label;
    const ArchiveValue scaleValue = coder.decodeObject("scale");
    scale = scaleValue.isNumber() ? *scaleValue.asDouble() : 1.0;
    const ArchiveValue paddingValue = coder.decodeObject("padding");
    padding = paddingValue.isNumber() ? *paddingValue.asDouble() : 0.01;
    const ArchiveValue nodeScale = coder.decodeObject("labelNodeScale");
    if (nodeScale.isNumber()) labelNodeScale = *nodeScale.asDouble();
    else labelNodeScale.reset();
}

std::vector<uint8_t> SceneLabelStore::archivedData() const {
    registerSceneLabelArchiveClasses();
    auto self = std::const_pointer_cast<SceneLabelStore>(shared_from_this());
    return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::shared_ptr<KeyedCodable>(self)));
}

std::shared_ptr<SceneLabelStore> SceneLabelStore::unarchive(const std::vector<uint8_t>& bytes) {
    registerSceneLabelArchiveClasses();
    try {
        return KeyedUnarchiver::unarchiveTopLevelObjectOfClass<SceneLabelStore>(bytes);
    } catch (const std::exception& error) {
        logDebug("sl: can't read label store: " + std::string(error.what()));
        return nullptr;
    }
}

void registerSceneLabelArchiveClasses() {
    static const bool once = [] {
        auto& registry = ArchiveClassRegistry::shared();
        registry.registerClass<LabelText>("Pivora.LabelText");
        registry.registerClass<SceneLabel>("Pivora.SceneLabel");
        registry.registerClass<SceneLabelStore>("Pivora.SceneLabelStore");
        return true;
    }();
    (void)once;
}

std::vector<uint8_t> archiveSceneLabelStore(const std::shared_ptr<StateLabelStore>& store) {
    auto labels = std::dynamic_pointer_cast<SceneLabelStore>(store);
    if (!labels) throw Error("The device's labels are not a label store and cannot be saved.");
    return labels->archivedData();
}

std::shared_ptr<StateLabelStore> unarchiveSceneLabelStore(const std::vector<uint8_t>& bytes) {
    return SceneLabelStore::unarchive(bytes);
}

}  // namespace pivora
