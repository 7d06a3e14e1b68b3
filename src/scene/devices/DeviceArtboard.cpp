#include "scene/devices/DeviceArtboard.h"

#include "model/materials/MaterialContentsApplying.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"
#include "util/ColorValues.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace pivora {

namespace {

// Layer file names carry their fields between U+1F520 characters.
const std::string kFieldSeparator = "\xF0\x9F\x94\xA0";

std::vector<std::string> fieldsOf(const std::string& fileName) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = fileName.find(kFieldSeparator, start);
        const std::string piece = fileName.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) fields.push_back(piece);
        if (end == std::string::npos) break;
        start = end + kFieldSeparator.size();
    }
    return fields;
}

double floatified(const std::string& text) {
    bool ok = false;
    const double value = QLocale().toDouble(QString::fromStdString(text), &ok);
    if (ok) return value;
    // Exports written under another locale still use a full stop.
    const double cValue = QLocale::c().toDouble(QString::fromStdString(text), &ok);
    if (ok) return cValue;
    logDebug("Sketchartboard class Warning: Couldn't floatify " + text + ". Returning 0.0");
    return 0.0;
}

std::optional<int> decimalInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    bool ok = false;
    const int value = QString::fromStdString(text).toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

void DeviceArtboard::setScreenPlaceholder(const std::shared_ptr<Node>& node) {
    m_screenPlaceholder = node;
    if (node) addExplodedLayers(node);
}

void DeviceArtboard::setItemLevitation(double levitation) {
    m_itemLevitation = levitation;
    changeLevitation(m_itemLevitation * levitationScale);
}

double DeviceArtboard::deviceScaling() {
    if (m_deviceScaling) return *m_deviceScaling;
    double scaling = 1.0;
    if (m_screenPlaceholder) {
        scaling = m_screenPlaceholder->scale().x;
        for (auto node = m_screenPlaceholder->parent(); node; node = node->parent()) scaling = std::max(scaling, double(node->scale().x));
    }
    m_deviceScaling = scaling;
    return scaling;
}

double DeviceArtboard::layerDepth(double position, double levitation) {
    const double s = deviceScaling();
    const double minimumScale = s == 1.0 ? 1.0 : 0.1 * s;
    const double g = (1 + position) * levitation / s;
    const double minimum = 0.04 / minimumScale;
    const double spacing = 0.001 / minimumScale;
    const double z = g >= minimum ? g : spacing * position + minimum;
    double front = 0;
    if (m_screenPlaceholder && m_screenPlaceholder->geometry()) {
        const BoundingBox box = m_screenPlaceholder->geometry()->boundingBox();
        if (!box.isEmpty()) front = box.max.z;
    }
    return z + front;
}

void DeviceArtboard::changeLevitation(double levitation) {
    if (!m_screenPlaceholder) return;
    double position = 0;
    for (const auto& child : m_screenPlaceholder->childNodes()) {
        const glm::vec3 p = child->position();
        child->setPosition({p.x, p.y, float(layerDepth(position, levitation))});
        position += 0.2;
    }
}

void DeviceArtboard::loadFromFolder(const std::string& folder) {
    QDir dir(QString::fromStdString(folder));
    if (!dir.exists()) {
        logDebug("Files not ready? ");
        return;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const std::string fileName = entry.fileName().toStdString();
        if (fileName == "Artboard.png") {
            QImage image(entry.filePath());
            if (!image.isNull()) {
                completeArtboard = makeImageRef(image);
                continue;
            }
            // The exporter may still be writing it: one more try a moment later.
            std::weak_ptr<DeviceArtboard> weakSelf = weak_from_this();
            const QString path = entry.filePath();
            DispatchQueue::main().asyncAfter(0.5, [weakSelf, path] {
                auto self = weakSelf.lock();
                QImage retried(path);
                if (self && !retried.isNull()) self->completeArtboard = makeImageRef(retried);
            });
            continue;
        }
        if (entry.isDir()) {
            loadFromFolder(entry.filePath().toStdString());
            continue;
        }
        // Files that do not carry a layer's fields, or no picture, are not layers.
        const auto fields = fieldsOf(fileName);
        if (fields.size() < 9) continue;
        const auto index = decimalInteger(fields[7]);
        QImage image(entry.filePath());
        if (!index || image.isNull()) continue;
        size = Size{floatified(fields[5]), floatified(fields[6])};
        artboardBackgroundColor = colorFromHexString(fields[8]);
        SketchLayer layer;
        layer.frame = Rect(Point{floatified(fields[1]), floatified(fields[2])},
                           Size{image.width() / artboardScale, image.height() / artboardScale});
        layer.name = fields[0];
        layer.image = makeImageRef(image);
        layer.index = *index;
        layers.push_back(std::move(layer));
    }
}

void DeviceArtboard::addExplodedLayers(const std::shared_ptr<Node>& node) {
    if (!deviceModel || !node) return;
    auto device = delegate.lock();
    if (artboardBackgroundColor && device) device->setArtboardBackgroundColor(*artboardBackgroundColor);
    if (m_screenPlaceholder)
        for (const auto& child : std::vector(m_screenPlaceholder->childNodes())) child->removeFromParentNode();
    if (!size) return;
    if (device) device->resizeUniversalScreen(size->width, size->height);
    // A placeholder without geometry of its own (a bare anchor in front of the screen) takes the
    // measure of the model's screen; with neither there is nothing to size the layers to.
    std::shared_ptr<Geometry> measure = node->geometry();
    if (!measure && deviceModel->nodes && deviceModel->nodes->screen) measure = deviceModel->nodes->screen->geometry();
    if (!measure) return;
    const BoundingBox box = measure->boundingBox();
    const double pw = box.max.x - box.min.x, ph = box.max.y - box.min.y;
    if (size->width <= 0 || size->height <= 0) return;
    const double sx = pw / size->width, sy = ph / size->height;

    std::vector<const SketchLayer*> ordered;
    for (const auto& layer : layers) ordered.push_back(&layer);
    std::stable_sort(ordered.begin(), ordered.end(), [](const SketchLayer* a, const SketchLayer* b) { return a->index < b->index; });
    for (const SketchLayer* layer : ordered) {
        const Rect& f = layer->frame;
        if (layer->index == 0 && f.size.width == size->width && f.size.height == size->height) {
            // The full-size bottom layer is the screen's own picture, not a floating plane.
            if (device && layer->image) {
                auto content = DeviceScreenContentType::ImageContent::make(
                    layer->image, std::nullopt, true, true, Size{double(layer->image->width()), double(layer->image->height())});
                device->setScreenContents(DeviceScreenContentType::image(std::move(content)), false, true, true);
            }
            continue;
        }
        auto plane = PlaneGeometry::make(f.size.width * sx, f.size.height * sy);
        auto material = Material::make();
        if (layer->image) material->diffuse()->setContents(imageDataFromImage(*layer->image, layer->name));
        material->diffuse()->setIntensity(1.0);
        material->setTransparencyMode(TransparencyMode::AOne);
        material->setTransparency(1.0);
        material->setWritesToDepthBuffer(true);
        material->setLightingModel(LightingModel::Constant);
        plane->setFirstMaterial(material);
        auto layerNode = Node::make(plane, layer->name);
        layerNode->setPivot(glm::translate(glm::mat4(1.0f), glm::vec3(float(f.size.width * sx * 0.5), float(-f.size.height * sy * 0.5), 0)));
        glm::vec3 position(float((f.origin.x + f.size.width) * sx), float(-(f.origin.y + f.size.height) * sy), 0.1f);
        // Moving in the node's own space: the node has no rotation or scale yet, so it adds directly.
        if (screenAnchorIsCenter) position += glm::vec3(float(-pw * 0.5), float(ph * 0.5), 0);
        layerNode->setPosition(position);
        layerNode->setCastsShadow(false);
        node->addChildNode(layerNode);
    }
}

}  // namespace pivora

// MARK: - The device's side

#include "state/PivoraState.h"

namespace pivora {

void Device::loadArtboardFolder() {
    if (!artboardFolderUrl) {
        logDebug("ab: folder not there");
        return;
    }
    logDebug("ab: device got a FOLDER, loading artboard to node");
    loadArtboard(*artboardFolderUrl);
}

void Device::loadArtboard(const std::string& folder) {
    logDebug("ab: device: loading now into placeholdernode");
    if (!m_deviceModel) return;
    const auto placeholder = m_deviceModel->nodes ? m_deviceModel->nodes->artboardPlaceholder : nullptr;
    if (!placeholder) {
        logDebug("ab: no placeholder node for device");
        return;
    }
    auto loaded = DeviceArtboard::make();
    loaded->deviceModel = m_deviceModel;
    loaded->setScreenPlaceholderWithoutExploding(placeholder);
    loaded->delegate = weak_from_this();
    for (const auto& child : std::vector(placeholder->childNodes())) child->removeFromParentNode();
    loaded->loadFromFolder(folder);
    loaded->addExplodedLayers(placeholder);
    loaded->setItemLevitationWithoutPlacing(2.0);
    loaded->screenAnchorIsCenter = metadata().screenAnchorIsCenter.value_or(true);
    artboard = loaded;
    updateArtboardPlaceholder();
}

void Device::updateArtboardPlaceholder() {
    auto state = m_state.lock();
    if (!state) return;
    logDebug("ab: artboard prop");
    const auto shown = artboard.get();
    if (!shown) return;
    if (!m_deviceModel || !m_deviceModel->nodes || !m_deviceModel->nodes->artboardPlaceholder) return;
    shown->delegate = weak_from_this();
    shown->deviceModel = m_deviceModel;
    shown->setScreenPlaceholder(m_deviceModel->nodes->artboardPlaceholder);
    shown->setItemLevitation(state->levitation(m_id, state->sceneTime()));
    if (shown->artboardBackgroundColor)
        if (const auto groups = materials(); groups && groups->screen)
            groups->screen->diffuse()->setContents(*shown->artboardBackgroundColor);
    if (shown->size) resizeUniversalScreen(shown->size->width, shown->size->height);
    prepareForContentType(DeviceContentType::artboard);
    currentContentType = DeviceContentType::artboard;
    setScreenLightColor(Color::white(1));
}

}  // namespace pivora
