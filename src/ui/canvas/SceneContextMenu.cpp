#include "ui/canvas/SceneContextMenu.h"

#include "scene/poses/DevicePoseActions.h"

#include "canvas/operations/ScreenMediaApplication.h"
#include "document/Shared.h"
#include "model/devices/DeviceMetadata.h"
#include "model/devices/DeviceModel.h"
#include "model/materials/MaterialContents.h"
#include "model/overlays/Text2DUnit.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"
#include "scene/labels/SceneLabelStore.h"
#include "scene/poses/DevicePoseActions.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/ShadowAppearance.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/shell/ShellAnalytics.h"
#include "util/ColorValues.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace pivora {

namespace {

std::shared_ptr<PivoraState> stateOf(const std::weak_ptr<Shared>& shared) {
    auto hub = shared.lock();
    return hub ? hub->pivoraState() : nullptr;
}

QAction* addItem(QMenu* menu, const QString& title, bool checked, bool enabled, std::function<void()> handler) {
    auto* action = menu->addAction(title);
    action->setCheckable(checked);
    action->setChecked(checked);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu, [handler = std::move(handler)] {
        if (handler) handler();
    });
    return action;
}

QMenu* newMenu(const QString& title, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    menu->setToolTipsVisible(true);
    return menu;
}

QIcon swatch(const Color& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha)));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    return QIcon(pixmap);
}

std::string colorTitle(const Color& color, const DeviceMetadata& metadata) {
    const std::string hex = hexString(color);
    if (metadata.colorPresetNames)
        if (auto it = metadata.colorPresetNames->find(hex); it != metadata.colorPresetNames->end()) return it->second;
    if (hex == "#FFFFFF") return "White";
    if (hex == "#000000") return "Black";
    return hex;
}

// "soft_shadow" → "Soft": "_shadow" removed, "_" as spaces, each word capitalised.
std::string bakedDisplayName(std::string name) {
    for (size_t at; (at = name.find("_shadow")) != std::string::npos;) name.erase(at, 7);
    std::replace(name.begin(), name.end(), '_', ' ');
    QStringList words = QString::fromStdString(name).split(' ');
    for (auto& word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(' ').toStdString();
}

std::vector<CustomShadowPreset> presetsOf(const Device& device) {
    std::vector<CustomShadowPreset> presets;
    if (!device.metadata().customShadowPresets) return presets;
    for (const auto& raw : *device.metadata().customShadowPresets) {
        try {
            presets.push_back(nlohmann::json::parse(raw.text).get<CustomShadowPreset>());
        } catch (const std::exception&) {
            // A preset that does not read is left out of the menu.
        }
    }
    return presets;
}

void editShadow(const std::weak_ptr<PivoraState>& weak, const std::function<void(ShadowAppearance&)>& edit) {
    auto state = weak.lock();
    if (!state) return;
    ShadowAppearance appearance = state->values().shadowAppearance;
    edit(appearance);
    state->setShadowAppearance(appearance);
}

std::vector<std::string> defaultChooseMediaFiles(QWidget* window, bool several) {
    QFileDialog panel(window, "Choose Media Files");
    panel.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel.setNameFilter("Images and movies (*.png *.jpg *.jpeg *.gif *.tif *.tiff *.webp *.avif *.mp4 *.mov *.m4v *.avi)");
    if (panel.exec() != QDialog::Accepted) return {};
    std::vector<std::string> files;
    for (const auto& file : panel.selectedFiles()) files.push_back(file.toStdString());
    return files;
}

void chooseScreenMedia(const std::shared_ptr<Device>& device, const std::optional<std::string>& screenID,
                       const SceneContextMenuActions& actions) {
    auto state = stateOf(actions.shared);
    if (!state) return;
    device->selectedScreenID = screenID;
    const bool several = !currentContentUnitID(*state, device->id(), screenID);
    const auto choose = actions.chooseMediaFiles ? actions.chooseMediaFiles : defaultChooseMediaFiles;
    const auto files = choose(actions.window, several);
    if (files.empty()) return;
    state = stateOf(actions.shared);
    if (!state) return;
    try {
        if (screenID)
            applyMediaFilesToDeviceScreen(*state, files, "screen_sidebar", *device, *screenID);
        else
            applyMediaFilesToDevice(*state, files, "screen_sidebar", *device);
    } catch (const Error& error) {
        CanvasCommands::message()(actions.window, QString(), QString::fromStdString(error.what()));
    }
}

}  // namespace

bool canOpenSceneContextMenu(const PivoraState& state) {
    return state.animationState() == PivoraState::AnimationStates::editable &&
           state.values().sceneEditChromeVisibility == PivoraState::SceneEditChromeVisibility::visible;
}

std::string deviceDisplayName(const Device& device, const PivoraState& state) {
    const std::string name = device.metadata().model.value_or("Device");
    int sameName = 0, index = 0;
    for (const auto& shown : state.values().shownDevices) {
        if (shown->metadata().model.value_or("Device") != name) continue;
        ++sameName;
        if (shown.get() == &device) index = sameName;
    }
    if (sameName > 1 && index > 0) return name + " (" + std::to_string(index) + ")";
    return name;
}

QMenu* backgroundContextMenu(const SceneContextMenuActions& actions, QWidget* parent) {
    auto* menu = newMenu(QString(), parent);
    auto state = stateOf(actions.shared);
    if (!state) return menu;
    QMenu* exports = menu->addMenu("Export");
    addItem(exports, "Image…", false, bool(actions.exportImage), actions.exportImage);
    addItem(exports, "Movie…", false, bool(actions.exportMovie), actions.exportMovie);
    menu->addSeparator();
    std::weak_ptr<PivoraState> weak = state;
    addItem(menu, "Fade", state->values().sceneFade.isEnabled, true, [weak] {
        auto state = weak.lock();
        if (!state) return;
        auto fade = state->values().sceneFade;
        fade.isEnabled = !fade.isEnabled;
        state->setSceneFade(fade);
    });
    const auto& background = state->values().sceneBackgroundContents;
    for (const auto& [title, color] : {std::pair{"White", Color::white(1)}, std::pair{"Black", Color::white(0)}}) {
        const bool checked = background.contentType == MaterialContents::ContentType::color &&
                             hexString(background.colorSettings.color) == hexString(color);
        addItem(menu, title, checked, true, [weak, color = color] {
            auto state = weak.lock();
            if (!state) return;
            MaterialContents contents = state->values().sceneBackgroundContents;
            contents.contentType = MaterialContents::ContentType::color;
            contents.colorSettings.color = color;
            state->setSceneBackgroundContents(contents);
        });
    }
    return menu;
}

QMenu* makeShadowsMenu(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state,
                       QWidget* parent) {
    auto* menu = newMenu("Shadow", parent);
    if (!state) return menu;
    const auto& appearance = state->values().shadowAppearance;
    std::weak_ptr<PivoraState> weak = state;
    using Mode = ShadowAppearance::Mode;
    addItem(menu, "No shadow", appearance.mode == Mode::none, true,
            [weak] { editShadow(weak, [](ShadowAppearance& a) { a.mode = Mode::none; }); });

    std::set<std::string> names;
    if (device && device->deviceNode()) {
        if (auto shadows = device->deviceNode()->childNode("Shadows", true))
            for (const auto& child : shadows->childNodes())
                if (!child->name().empty()) names.insert(bakedDisplayName(child->name()));
    }
    std::optional<std::string> currentBaked = appearance.bakedName;
    if (!currentBaked)
        if (const auto& scene = state->values().deviceScene) currentBaked = scene->visibleShadowName();
    for (const auto& name : names) {
        addItem(menu, QString::fromStdString(name), appearance.mode == Mode::baked && currentBaked == name, true,
                [weak, name] {
                    editShadow(weak, [&](ShadowAppearance& a) {
                        a.mode = Mode::baked;
                        a.bakedName = name;
                    });
                });
    }
    const bool hasModelShadow = device && device->deviceModel() && device->deviceModel()->nodes &&
                                device->deviceModel()->nodes->shadow;
    if (names.empty() && hasModelShadow)
        addItem(menu, "Shadow", appearance.mode == Mode::baked, true,
                [weak] { editShadow(weak, [](ShadowAppearance& a) { a.mode = Mode::baked; }); });

    std::vector<CustomShadowPreset> presets;
    if (device) {
        presets = presetsOf(*device);
    } else {
        for (const auto& shown : state->values().shownDevices)
            if (auto* sceneDevice = dynamic_cast<Device*>(shown.get())) {
                auto more = presetsOf(*sceneDevice);
                presets.insert(presets.end(), more.begin(), more.end());
            }
    }
    presets = CustomShadowPreset::uniquedByID(presets);
    std::optional<std::string> matched;
    if (appearance.mode == Mode::custom)
        for (const auto& preset : presets)
            if (preset.settings == appearance.customSettings) {
                matched = preset.id;
                break;
            }
    for (const auto& preset : presets) {
        addItem(menu, QString::fromStdString(preset.name), matched == preset.id, true, [weak, preset] {
            editShadow(weak, [&](ShadowAppearance& a) {
                a.mode = Mode::custom;
                a.customSettings = preset.settings;
                a.usesPlacementDefaults = false;
            });
        });
    }
    using Placement = RealShadowSettings::Placement;
    const bool customUnmatched = appearance.mode == Mode::custom && !matched;
    addItem(menu, "Custom", customUnmatched && appearance.customSettings.placement == Placement::behind, true,
            [weak] { editShadow(weak, [](ShadowAppearance& a) { a.selectCustom(Placement::behind); }); });
    addItem(menu, "Custom bottom", customUnmatched && appearance.customSettings.placement == Placement::bottom, true,
            [weak] { editShadow(weak, [](ShadowAppearance& a) { a.selectCustom(Placement::bottom); }); });
    return menu;
}

namespace {

// One item per pose the device offers, the current one ticked; a pose that cannot be applied now
// is disabled with the reason as its tool tip. Nothing when the device offers no pose.
void addPoseMenu(QMenu* menu, const std::shared_ptr<Device>& device) {
    const auto poses = devicePoseDefinitions(*device);
    if (poses.empty()) return;
    QMenu* submenu = menu->addMenu("Pose");
    const auto current = matchingPose(*device);
    for (const auto& pose : poses) {
        const auto problem = validatePoseTarget(*device, pose);
        auto* item = addItem(submenu, QString::fromStdString(pose.name), current && current->id == pose.id, !problem,
                             [device, pose] { applyPose(*device, pose); });
        if (problem) item->setToolTip(QString::fromStdString(*problem));
    }
}

}  // namespace

QMenu* deviceContextMenu(const std::shared_ptr<Device>& device, const SceneContextMenuActions& actions,
                         QWidget* parent) {
    auto* menu = newMenu(QString(), parent);
    auto state = stateOf(actions.shared);
    if (!state || !device) return menu;
    const auto& metadata = device->metadata();
    addItem(menu, QString::fromStdString("Select " + deviceDisplayName(*device, *state)),
            state->values().selectedDevice.get() == device.get(), bool(actions.selectDevice), [actions, device] {
                auto state = stateOf(actions.shared);
                if (!state) return;
                auto tool = state->values().focusBlurTool;
                tool.isShown = false;
                state->setFocusBlurTool(tool);
                if (actions.selectDevice) actions.selectDevice(device);
            });
    menu->addSeparator();
    const bool busy = actions.duplicationInProgress && actions.duplicationInProgress();
    if (!metadata.propKind) {
        if (metadata.screens && metadata.screens->size() > 1) {
            bool first = true;
            for (const auto& screen : *metadata.screens) {
                const std::optional<std::string> screenID = first ? std::nullopt : std::optional(screen.id);
                first = false;
                addItem(menu, QString::fromStdString("Change Screen (" + screen.name + ")…"), false, true,
                        [device, screenID, actions] { chooseScreenMedia(device, screenID, actions); });
            }
        } else {
            addItem(menu, "Change Screen Media…", false, true,
                    [device, actions] { chooseScreenMedia(device, std::nullopt, actions); });
        }
        QMenu* colors = menu->addMenu("Color");
        std::vector<Color> presets = metadata.colorPresets.value_or(std::vector<Color>{});
        if (presets.empty()) presets = {Color::white(1), Color::white(0)};
        std::optional<std::string> current;
        if (auto color = state->deviceCaseColor(*device)) current = hexString(*color);
        else current = metadata.nativeCaseColorHex;
        std::weak_ptr<PivoraState> weak = state;
        for (const auto& color : presets) {
            auto* item = addItem(colors, QString::fromStdString(colorTitle(color, metadata)),
                                 current && *current == hexString(color), true, [weak, device, color] {
                                     if (auto state = weak.lock())
                                         state->setDeviceCaseColor(device->id(), "Change Device Color", color);
                                 });
            item->setIcon(swatch(color));
        }
        menu->addMenu(makeShadowsMenu(device, state, menu));
        addPoseMenu(menu, device);
        menu->addSeparator();
        addItem(menu, "Replace…", false, !busy, [actions, device] {
            auto shared = actions.shared.lock();
            if (!shared) return;
            shared->sceneContextMenuRequests.send(SceneContextMenuRequest{SceneContextMenuRequest::ReplaceDevice{device}});
        });
    }
    addItem(menu, "Duplicate", false, !busy && bool(actions.duplicateDevice), [actions, device] {
        if (!actions.duplicateDevice) return;
        // The menu's event handling returns before the duplication starts.
        QTimer::singleShot(0, [actions, device] { actions.duplicateDevice(device); });
        ShellAnalytics::track("multiscene_duplicate_device", {{"location", "scene_context_menu"}});
    });
    addItem(menu, "Delete", false, !busy && bool(actions.deleteDevice), [actions, device] {
        if (!actions.deleteDevice) return;
        QTimer::singleShot(0, [actions, device] { actions.deleteDevice(device); });
    });
    return menu;
}

namespace {

std::optional<Text2DUnit> overlayNamed(const PivoraState& state, const Uuid& id) {
    for (const auto& unit : state.values().text2DUnits)
        if (unit.id == id) return unit;
    return std::nullopt;
}

// Changes one overlay of the document as one undo step; nothing when it is gone.
void editOverlay(const std::weak_ptr<PivoraState>& weak, const Uuid& id, const std::string& actionName,
                 const std::function<void(Text2DUnit&)>& change) {
    auto state = weak.lock();
    if (!state) return;
    auto units = state->values().text2DUnits;
    auto it = std::find_if(units.begin(), units.end(), [&](const Text2DUnit& unit) { return unit.id == id; });
    if (it == units.end()) return;
    const auto before = state->values().text2DUnits;
    change(*it);
    state->setText2DUnits(units);
    state->registerUndo(
        actionName, [before](PivoraState& s) { s.setText2DUnits(before); }, [units](PivoraState& s) { s.setText2DUnits(units); });
}

// The picture of an image overlay from a file: its bytes, name and size; a file that is no
// picture gives a sentence and changes nothing.
void replaceOverlayPicture(const std::weak_ptr<PivoraState>& weak, const Uuid& id, const SceneContextMenuActions& actions) {
    const auto choose = actions.chooseMediaFiles ? actions.chooseMediaFiles : defaultChooseMediaFiles;
    const auto files = choose(actions.window, false);
    if (files.empty()) return;
    QFile file(QString::fromStdString(files.front()));
    const QString fileName = QFileInfo(file).fileName();
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (bytes.isEmpty() || !reader.canRead() || size.isEmpty()) {
        CanvasCommands::message()(actions.window, QString(), "“" + fileName + "” is not a picture Pivora can read.");
        return;
    }
    const std::string name = fileName.toStdString();
    editOverlay(weak, id, "Replace Image", [&](Text2DUnit& unit) {
        unit.imageData = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        unit.imageName = name;
        unit.imageWidth = size.width();
        unit.imageHeight = size.height();
        unit.imageRevision = Uuid::random();
    });
}

const std::vector<Text2DAnimationPreset>& presetsFor(const Text2DUnit& unit) {
    using P = Text2DAnimationPreset;
    static const std::vector<P> text = {P::none, P::fadeUp, P::blurIn, P::reveal, P::slide, P::scaleIn, P::typewriter, P::cascade};
    static const std::vector<P> image = {P::none, P::fade, P::blur, P::drop};
    return unit.contentKind == Text2DContentKind::image ? image : text;
}

}  // namespace

QMenu* overlayContextMenu(const Uuid& overlayID, const SceneContextMenuActions& actions, QWidget* parent) {
    auto* menu = newMenu(QString(), parent);
    auto state = stateOf(actions.shared);
    const auto overlay = state ? overlayNamed(*state, overlayID) : std::nullopt;
    if (!overlay) return menu;
    std::weak_ptr<PivoraState> weak = state;
    const bool image = overlay->contentKind == Text2DContentKind::image;
    if (image && overlay->isVideoOverlay()) {
        auto* replace = addItem(menu, "Replace Video…", false, false, {});
        replace->setToolTip("Replacing the video of a 2D item is not available in this version of Pivora yet.");
    } else if (image) {
        addItem(menu, "Replace Image…", false, true, [weak, overlayID, actions] { replaceOverlayPicture(weak, overlayID, actions); });
    } else {
        addItem(menu, "Edit", false, bool(actions.editOverlay), [actions, overlayID] {
            if (actions.editOverlay) actions.editOverlay(overlayID);
        });
    }
    addItem(menu, "Select", state->values().selectedText2DUnitIDs.contains(overlayID), bool(actions.selectOverlay),
            [actions, overlayID] {
                if (actions.selectOverlay) actions.selectOverlay(overlayID);
            });
    QMenu* animation = menu->addMenu("Animation");
    for (const auto preset : presetsFor(*overlay)) {
        addItem(animation, QString::fromStdString(title(preset)), overlay->animationPreset == preset, true,
                [weak, overlayID, preset, image] {
                    editOverlay(weak, overlayID, "Change 2D Animation",
                                [preset](Text2DUnit& unit) { unit.applyAnimationPreset(preset); });
                    ShellAnalytics::track("apply_2d_animation_preset", {{"preset", rawValue(preset)},
                                                                        {"text_count", image ? "0" : "1"},
                                                                        {"image_count", image ? "1" : "0"}});
                });
    }
    addItem(menu, image ? "Delete Media Overlay" : "Delete", false, true, [weak, overlayID] {
        auto state = weak.lock();
        if (!state || !overlayNamed(*state, overlayID)) return;
        auto selected = state->values().selectedText2DUnitIDs;
        if (selected.erase(overlayID)) state->setSelectedText2DUnitIDs(selected);
        auto units = state->values().text2DUnits;
        const auto before = units;
        std::erase_if(units, [&](const Text2DUnit& unit) { return unit.id == overlayID; });
        state->setText2DUnits(units);
        state->registerUndo(
            "Remove 2D Item", [before](PivoraState& s) { s.setText2DUnits(before); },
            [units](PivoraState& s) { s.setText2DUnits(units); });
    });
    return menu;
}

QMenu* sceneLabelContextMenu(const std::shared_ptr<Device>& device, const std::string& position,
                             const SceneContextMenuActions& actions, QWidget* parent) {
    auto* menu = newMenu(QString(), parent);
    auto state = stateOf(actions.shared);
    if (!state) return menu;
    addItem(menu, "Edit", false, bool(actions.editLabel), [actions, device, position] {
        if (actions.editLabel) actions.editLabel(device, position);
    });
    std::weak_ptr<PivoraState> weak = state;
    addItem(menu, "Delete", false, true, [weak, device, position] {
        auto state = weak.lock();
        if (!state) return;
        if (auto store = std::dynamic_pointer_cast<SceneLabelStore>(state->labelStore(device->id())))
            store->setLabelText(position);
    });
    return menu;
}

QMenu* sceneContextMenu(const SceneContextTarget& target, const SceneContextMenuActions& actions, QWidget* parent) {
    auto state = stateOf(actions.shared);
    if (!state) return newMenu(QString(), parent);
    if (const auto* device = std::get_if<SceneContextTarget::DeviceTarget>(&target.value))
        return deviceContextMenu(device->device, actions, parent);
    if (const auto* label = std::get_if<SceneContextTarget::Label3D>(&target.value))
        return sceneLabelContextMenu(label->device, label->position, actions, parent);
    if (const auto* shadow = std::get_if<SceneContextTarget::Shadow>(&target.value))
        return makeShadowsMenu(shadow->device, state, parent);
    if (const auto* overlay = std::get_if<SceneContextTarget::Overlay3D>(&target.value))
        return overlayContextMenu(overlay->overlayID, actions, parent);
    return backgroundContextMenu(actions, parent);
}

}  // namespace pivora
