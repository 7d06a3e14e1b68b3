#include "ui/labels/SceneLabelSidebarModel.h"

#include <QFontDatabase>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <map>
#include <mutex>

#include "canvas/view/CanvasViewController.h"
#include "document/Shared.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "scene/labels/SceneLabelStore.h"
#include "state/PivoraState.h"

namespace pivora {

// ---- the shared colour default -----------------------------------------------------------------

std::optional<Color> storedGlobalLabelColor() {
    const auto data = UserDefaults::standard().dataForKey(globalLabelColorKey);
    if (!data || data->empty()) return std::nullopt;
    try {
        const ArchiveValue value = KeyedUnarchiver::unarchiveTopLevelObject(*data);
        if (const Color* color = value.asColor()) return *color;
    } catch (const std::exception&) {
        // Data that is not an archived colour is ignored.
    }
    return std::nullopt;
}

void storeGlobalLabelColor(const Color& color) {
    UserDefaults::standard().setData(globalLabelColorKey, KeyedArchiver::archivedDataWithRootObject(ArchiveValue(color)));
}

void applyColorToAllLabels(SceneLabelStore* store, const Color& color) {
    if (store) {
        // Recoloured copies, so that each label's undo step brings its old colour back.
        const auto all = store->all();
        for (const auto& [name, label] : all) {
            auto recoloured = label->copy();
            recoloured->color = color;
            store->setLabel(recoloured, name);
        }
    }
    storeGlobalLabelColor(color);
}

// ---- fonts -------------------------------------------------------------------------------------

namespace {
struct LabelFontCatalogue {
    std::vector<std::string> names;
    std::map<std::string, std::pair<std::string, std::string>> faces;
};
const LabelFontCatalogue& labelFontCatalogue() {
    static LabelFontCatalogue catalogue;
    static std::once_flag once;
    std::call_once(once, [] {
        // Names in the "Family-Style" form the label text shaper resolves ("NimbusSans-Bold").
        for (const QString& family : QFontDatabase::families()) {
            if (family.startsWith('.') || QFontDatabase::isPrivateFamily(family)) continue;
            QString base = family;
            base.remove(' ');
            QStringList styles = QFontDatabase::styles(family);
            if (styles.isEmpty()) styles << QString();
            for (const QString& style : styles) {
                QString suffix = style;
                suffix.remove(' ');
                const std::string name =
                    (suffix.isEmpty() || suffix == "Regular" ? base : base + '-' + suffix).toStdString();
                if (catalogue.faces.emplace(name, std::make_pair(family.toStdString(), style.toStdString())).second)
                    catalogue.names.push_back(name);
            }
        }
        std::sort(catalogue.names.begin(), catalogue.names.end(), [](const std::string& a, const std::string& b) {
            return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
        });
    });
    return catalogue;
}
}  // namespace

const std::vector<std::string>& labelFontNames() { return labelFontCatalogue().names; }

std::pair<std::string, std::string> labelFontFamilyAndStyle(const std::string& name) {
    const auto& faces = labelFontCatalogue().faces;
    const auto it = faces.find(name);
    return it == faces.end() ? std::pair<std::string, std::string>{} : it->second;
}

std::vector<std::string> filterLabelFontNames(const std::vector<std::string>& names, const std::string& searchText) {
    const QString needle = QString::fromStdString(searchText).trimmed();
    if (needle.isEmpty()) return names;
    std::vector<std::string> result;
    for (const auto& name : names)
        if (QString::fromStdString(name).contains(needle, Qt::CaseInsensitive)) result.push_back(name);
    return result;
}

// ---- the model ---------------------------------------------------------------------------------

SceneLabelSidebarModel::SceneLabelSidebarModel(std::shared_ptr<Shared> shared, std::string deviceID, QObject* parent)
    : QObject(parent), m_shared(std::move(shared)), m_deviceID(std::move(deviceID)) {
    if (!m_shared) return;
    QPointer<SceneLabelSidebarModel> self(this);
    m_observerBag.observe(m_shared->notificationCenter(), "rs.labelStoreUpdated", [self](const Notification& note) {
        if (!self) return;
        std::shared_ptr<StateLabelStore> posted;
        if (auto* store = note.objectAs<std::shared_ptr<SceneLabelStore>>()) posted = *store;
        else if (auto* base = note.objectAs<std::shared_ptr<StateLabelStore>>()) posted = *base;
        // Another device's store: not this panel's business.
        if (posted != std::static_pointer_cast<StateLabelStore>(self->store())) return;
        emit self->changed();
    });
}

std::shared_ptr<SceneLabelStore> SceneLabelSidebarModel::store() const {
    if (!m_shared || !m_shared->pivoraState()) return nullptr;
    return std::dynamic_pointer_cast<SceneLabelStore>(m_shared->pivoraState()->labelStore(m_deviceID));
}

std::shared_ptr<SceneLabel> SceneLabelSidebarModel::referenceLabel() const {
    auto labels = store();
    if (!labels) return nullptr;
    for (const auto& name : labels->allPositions) {
        const auto it = labels->all().find(name);
        if (it != labels->all().end() && !it->second->text.empty()) return it->second;
    }
    return nullptr;
}

int64_t SceneLabelSidebarModel::angle() const {
    auto labels = store();
    return labels ? labels->angle() : 0;
}

void SceneLabelSidebarModel::setAngle(int64_t angle) {
    auto labels = store();
    if (!labels || labels->angle() == angle) return;
    labels->setAngle(angle);
}

double SceneLabelSidebarModel::levitation() const {
    auto labels = store();
    return labels ? double(labels->levitation()) : 0;
}

void SceneLabelSidebarModel::setLevitation(double levitation) {
    auto labels = store();
    // Compared as stored, in single precision: 0.1 over a stored 0.1f is no change.
    if (!labels || labels->levitation() == float(levitation)) return;
    labels->setLevitation(float(levitation));
}

double SceneLabelSidebarModel::fontSize() const {
    auto reference = referenceLabel();
    return reference && reference->text.font ? reference->text.font->pointSize : defaultFontSize;
}

void SceneLabelSidebarModel::setFontSize(double size) {
    size = std::max(1.0, size);
    auto labels = store();
    if (!labels) return;
    auto reference = referenceLabel();
    if (reference && reference->text.font && reference->text.font->pointSize == size) return;
    labels->applyFontSize(float(size));
}

std::string SceneLabelSidebarModel::fontName() const {
    auto reference = referenceLabel();
    return reference && reference->text.font ? reference->text.font->name : defaultFontName;
}

void SceneLabelSidebarModel::setFontName(const std::string& name) {
    if (name == fontName()) return;
    if (auto labels = store()) labels->applyFontName(name);
}

Color SceneLabelSidebarModel::color() const {
    if (auto stored = storedGlobalLabelColor()) return *stored;
    if (auto reference = referenceLabel()) return reference->color;
    return SceneLabel::systemGray();
}

void SceneLabelSidebarModel::setColor(const Color& color) {
    if (color == this->color()) return;
    auto labels = store();
    // Without a store nothing changes, not even the user's label colour.
    if (!labels) return;
    applyColorToAllLabels(labels.get(), color);
    emit changed();
}

void SceneLabelSidebarModel::clearAll() {
    if (auto labels = store()) labels->clearAll();
    emit changed();
}

bool SceneLabelSidebarModel::hasText(const std::string& position) const {
    auto labels = store();
    if (!labels) return false;
    const auto it = labels->all().find(position);
    return it != labels->all().end() && !it->second->text.empty();
}

std::shared_ptr<SceneLabelStore> SceneLabelSidebarModel::storeForEditing() const {
    if (auto labels = store()) return labels;
    if (!m_shared) return nullptr;
    auto canvas = CanvasViewController::canvasForShared(*m_shared);
    if (!canvas || !canvas->labels()) return nullptr;
    return canvas->labels()->ensureSceneLabelStore(m_deviceID);
}

}  // namespace pivora
