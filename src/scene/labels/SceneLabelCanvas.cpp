#include "scene/labels/SceneLabelCanvas.h"

#include "scene/contact/DetachedAnimationScene.h"

#include <cmath>
#include <cstring>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Constraint.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "scene/labels/TextOutlines.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

TextFont textFontOf(const LabelText& text) {
    const auto font = text.font.value_or(LabelFont{});
    return TextOutlines::fontFromName(font.name, font.pointSize);
}

std::shared_ptr<const ImageData> imageDataOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> bytes(size_t(rgba.width()) * size_t(rgba.height()) * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(bytes.data() + size_t(y) * size_t(rgba.width()) * 4, rgba.constScanLine(y), size_t(rgba.width()) * 4);
    return ImageData::rgba8(rgba.width(), rgba.height(), std::move(bytes), "label text");
}

void setPivotTranslation(Node& node, double x, double y) {
    glm::mat4 pivot(1.0f);
    pivot[3] = glm::vec4(float(x), float(y), 0, 1);
    node.setPivot(pivot);
}

}  // namespace

std::optional<SimpleTextLayout> makeSimpleTextLayout(const LabelText& text, const Color& color) {
    if (text.empty()) return std::nullopt;
    const TextFont font = textFontOf(text);
    QFont qfont(QString::fromStdString(font.family));
    qfont.setPointSizeF(font.pointSize);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    const QFontMetricsF metrics(qfont);
    const QString string = QString::fromStdString(text.string);
    const QRectF frame = metrics.boundingRect(QRectF(0, 0, 1e7, 1e7), Qt::AlignLeft | Qt::AlignTop, string);
    const double w = frame.width() <= 1 ? 1 : std::ceil(frame.width());
    const double h = frame.height() <= 1 ? 1 : std::ceil(frame.height());
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const double d = std::ceil(std::abs(metrics.descent()));
    const double below = std::max(d + 2, 2.0);
    SimpleTextLayout layout;
    layout.width = w + 2;
    layout.height = h + below + 2;
    layout.originY = below;
    QImage image(int(std::ceil(layout.width * 8)), int(std::ceil(layout.height * 8)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(8, 8);
    painter.setFont(qfont);
    painter.setPen(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha)));
    // The image's y runs down; the text's frame sits above the room kept for descenders.
    painter.drawText(QRectF(0, layout.height - below - h, w, h), Qt::AlignLeft | Qt::AlignTop, string);
    painter.end();
    layout.image = std::make_shared<const QImage>(std::move(image));
    return layout;
}

std::shared_ptr<UndoManager> SceneLabelCanvas::labelUndoManager() const {
    auto state = m_state.lock();
    return state ? state->undoManager() : nullptr;
}

std::shared_ptr<Device> SceneLabelCanvas::deviceOf(const SceneLabelStore& store) const {
    auto state = m_state.lock();
    if (!state) return nullptr;
    auto self = std::const_pointer_cast<SceneLabelStore>(store.shared_from_this());
    const auto id = state->deviceIDForLabelStore(self);
    if (!id) return nullptr;
    return std::dynamic_pointer_cast<Device>(state->shownDevice(*id));
}

void SceneLabelCanvas::postUpdated(SceneLabelStore& store) {
    if (auto state = m_state.lock()) state->postDirect("rs.labelStoreUpdated", store.shared_from_this());
}

void SceneLabelCanvas::attachSceneLabels(const std::shared_ptr<Device>& device) {
    auto state = m_state.lock();
    if (!state || !device) return;
    auto store = std::dynamic_pointer_cast<SceneLabelStore>(state->labelStore(device->id()));
    if (!store) return;
    store->delegate = weak_from_this();
    if (device->deviceNode()) device->labelContainer(device->deviceNode()->parent());
    ensureSceneLabelPositions(*store, *device);
    applySceneLabelScales(*store, *device);
    layoutAllSceneLabels(*store);
    applySceneLabelLevitation(*store);
    applySceneLabelAngles(*store);
}

void SceneLabelCanvas::attachAllSceneLabels() {
    auto state = m_state.lock();
    if (!state) return;
    for (const auto& device : shownDevicesOf(*state))
        if (state->labelStore(device->id())) attachSceneLabels(device);
}

void SceneLabelCanvas::adoptSceneLabelStores() {
    auto state = m_state.lock();
    if (!state) return;
    for (const auto& [id, deviceState] : state->values().deviceStates)
        if (auto store = std::dynamic_pointer_cast<SceneLabelStore>(deviceState.labelStore)) store->delegate = weak_from_this();
}

std::shared_ptr<SceneLabelStore> SceneLabelCanvas::ensureSceneLabelStore(const std::string& deviceID) {
    auto state = m_state.lock();
    if (!state) return nullptr;
    if (auto store = std::dynamic_pointer_cast<SceneLabelStore>(state->labelStore(deviceID))) return store;
    auto device = std::dynamic_pointer_cast<Device>(state->shownDevice(deviceID));
    if (!device) return nullptr;
    const auto box = device->labelLayoutBounds();
    if (!box) return nullptr;
    auto store = SceneLabelStore::makeDefault(*box);
    state->setLabelStore(store, deviceID);
    attachSceneLabels(device);
    return store;
}

void SceneLabelCanvas::applySceneLabelScales(SceneLabelStore& store, Device& device) {
    auto container = device.labelContainerNode();
    if (!container) return;
    container->setScale(glm::vec3(float(store.scale)));
    if (store.labelNodeScale)
        for (const auto& child : container->childNodes()) child->setScale(glm::vec3(float(*store.labelNodeScale)));
}

void SceneLabelCanvas::ensureSceneLabelPositions(SceneLabelStore& store, Device& device) {
    for (const auto& [name, label] : store.all())
        if (label->position) return;
    if (auto container = device.labelContainerNode())
        for (const auto& name : store.allPositions)
            if (container->childNode(name, false)) return;
    const auto box = device.labelLayoutBounds();
    if (!box) return;
    const auto fresh = SceneLabelStore::makeDefault(*box);
    auto labels = fresh->all();
    for (const auto& [name, label] : store.all()) {
        auto it = fresh->all().find(name);
        label->position = it != fresh->all().end() ? it->second->position : std::nullopt;
        labels[name] = label;
    }
    store.replaceAllQuietly(std::move(labels));
    store.scale = fresh->scale;
    store.padding = fresh->padding;
    store.labelNodeScale = fresh->labelNodeScale;
    if (auto root = device.labelAttachmentRoot()) root->setTransform(glm::mat4(1.0f));
}

std::shared_ptr<Node> SceneLabelCanvas::makeSceneLabelNode(const std::shared_ptr<Node>& container,
                                                           const SceneLabelStore& store, const std::string& name,
                                                           const glm::dvec3& position) {
    auto text = TextGeometry::make("I", 0.1);
    TextFont placeholder;
    placeholder.family = "Helvetica";
    placeholder.pointSize = 18;
    text->setFont(placeholder);
    text->setFlatness(0.01);
    auto material = Material::make();
    material->setLightingModel(LightingModel::Constant);
    material->diffuse()->setContents(SceneLabel::systemGray());
    text->setMaterials({material});
    auto node = Node::make(text, name);
    node->setScale(glm::vec3(float(store.labelNodeScale.value_or(0.001))));
    node->setPosition(glm::vec3(position));
    container->addChildNode(node);
    return node;
}

void SceneLabelCanvas::removeBillboardConstraints(Node& node) {
    auto constraints = node.constraints();
    std::erase_if(constraints, [](const std::shared_ptr<Constraint>& c) {
        return std::dynamic_pointer_cast<BillboardConstraint>(c) != nullptr;
    });
    node.setConstraints(std::move(constraints));
}

void SceneLabelCanvas::layoutAllSceneLabels(SceneLabelStore& store) {
    auto device = deviceOf(store);
    if (!device) return;
    if (auto container = device->labelContainerNode())
        for (const auto& child : container->childNodes()) child->setHidden(true);
    for (const auto& [name, label] : store.all()) layoutSceneLabel(store, name, *label);
    postUpdated(store);
}

void SceneLabelCanvas::layoutSceneLabel(SceneLabelStore& store, const std::string& name, const SceneLabel& label) {
    auto device = deviceOf(store);
    if (!device) return;
    auto container = device->labelContainerNode();
    if ((!container || !container->childNode(name, false)) && label.position) {
        container = device->labelContainer(device->deviceNode() ? device->deviceNode()->parent() : nullptr);
        if (container) makeSceneLabelNode(container, store, name, *label.position);
    }
    if (!container) {
        logDebug("sl: No label node " + name);
        return;
    }
    container->setHidden(false);
    auto node = container->childNode(name, false);
    if (!node) {
        logDebug("sl: No label node " + name);
        return;
    }
    auto text = std::dynamic_pointer_cast<TextGeometry>(node->geometry());
    if (!text) {
        text = TextGeometry::make("", 0.1);
        text->setFlatness(0.01);
        auto material = Material::make();
        material->setLightingModel(LightingModel::Constant);
        text->setMaterials({material});
        node->setGeometry(text);
    }
    node->setHidden(false);
    if (label.position) node->setPosition(glm::vec3(*label.position));
    node->setPivot(glm::mat4(1.0f));
    text->setFont(textFontOf(label.text));
    text->setString(label.text.string);

    const auto box = node->geometryBoundingBox();
    const bool hasBox = !label.text.empty() && box.min.x <= box.max.x;
    if (name == "sceneLabelTop") {
        if (hasBox) setPivotTranslation(*node, box.min.x + (box.max.x - box.min.x) * 0.5, 0);
    } else if (name == "sceneLabelBottom") {
        if (hasBox) setPivotTranslation(*node, box.min.x + (box.max.x - box.min.x) * 0.5, box.max.y);
    } else if (name == "sceneLabelLeftTop" || name == "sceneLabelLeftCenter" || name == "sceneLabelLeftBottom") {
        if (hasBox) setPivotTranslation(*node, box.max.x, 0);
    }

    const auto& material = text->materials().front();
    std::optional<SimpleTextLayout> flat;
    if (label.simpleRendering) flat = makeSimpleTextLayout(label.text, label.color);
    auto planeNode = node->childNode("simpleTextPlane", false);
    if (flat) {
        material->diffuse()->setContents(Color::srgb(0, 0, 0, 0));
        material->setTransparency(0);
        if (!planeNode) {
            planeNode = Node::make("simpleTextPlane");
            node->addChildNode(planeNode);
        }
        auto plane = std::dynamic_pointer_cast<PlaneGeometry>(planeNode->geometry());
        if (!plane) {
            plane = PlaneGeometry::make(flat->width, flat->height);
            planeNode->setGeometry(plane);
        }
        plane->setWidth(flat->width);
        plane->setHeight(flat->height);
        auto planeMaterial = Material::make();
        planeMaterial->diffuse()->setContents(imageDataOf(*flat->image));
        planeMaterial->setLightingModel(LightingModel::Constant);
        planeMaterial->setDoubleSided(true);
        planeMaterial->setTransparencyMode(TransparencyMode::AOne);
        plane->setMaterials({planeMaterial});
        planeNode->setPosition({float(flat->width * 0.5), float(flat->height * 0.5 - flat->originY), 0.06f});
    } else {
        material->diffuse()->setContents(label.color);
        material->setTransparency(1);
        if (planeNode) planeNode->removeFromParentNode();
    }
    // Copies of the scene (previews at other times) see the label as it is now.
    auto root = node->parent();
    while (root && root->parent()) root = root->parent();
    if (root) SceneHierarchySnapshot::capture(root);
}

void SceneLabelCanvas::applySceneLabelLevitation(SceneLabelStore& store) {
    auto device = deviceOf(store);
    if (!device) return;
    if (auto container = device->labelContainerNode()) {
        auto p = container->position();
        p.z = store.levitation();
        container->setPosition(p);
    }
    postUpdated(store);
}

void SceneLabelCanvas::applySceneLabelAngles(SceneLabelStore& store) {
    auto device = deviceOf(store);
    if (!device) return;
    auto container = device->labelContainerNode();
    if (container) {
        std::vector<std::shared_ptr<Node>> labels;
        for (const auto& name : store.allPositions)
            if (auto node = container->childNode(name, false)) labels.push_back(node);
        for (const auto& node : labels) {
            node->setEulerAngles({0, 0, 0});
            removeBillboardConstraints(*node);
        }
        container->setEulerAngles({0, 0, 0});
        removeBillboardConstraints(*container);
        auto addBillboard = [](Node& node) {
            auto constraints = node.constraints();
            constraints.push_back(BillboardConstraint::make());
            node.setConstraints(std::move(constraints));
        };
        if (store.angle() == 1)
            for (const auto& node : labels) addBillboard(*node);
        else if (store.angle() == 2) addBillboard(*container);
    }
    postUpdated(store);
}

}  // namespace pivora
