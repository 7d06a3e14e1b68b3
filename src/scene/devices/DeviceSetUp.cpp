#include "scene/devices/Device.h"

#include "platform/scenegraph/Node.h"
#include "scene/browser/BrowserDevicePresentation.h"
#include "scene/contact/DeviceContactPreparation.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/props/SceneProps.h"

namespace pivora {

void Device::setUp(const std::shared_ptr<Node>& node, const std::shared_ptr<DeviceModel>& model,
                   const std::shared_ptr<DeviceDelegate>& canvas, const std::shared_ptr<PivoraState>& state,
                   bool restoresScreenContents) {
    // What belonged to an earlier node goes first: a running contact preparation of its body too.
    cancelContactPreparation(*this);
    browserSourceSize.reset();
    m_universalSceneGeometry.reset();
    m_deviceIsSetup = false;
    delegate = canvas;
    // A floor prop authored as a slab becomes an endless floor before anything reads its nodes.
    convertAuthoredBoxesToFloor(node, metadata().propKind);
    // attach stores node and model, resolves the model's named nodes, backs up the authored colours,
    // marks the device set up and connected, binds the transform when there is a state, and adopts
    // the label attachment of a device that is not a prop.
    // An effect of the earlier node's materials goes; the next update builds one for the new displays.
    dropFoldDisplayEffect(false);
    // A browser window's chrome is changed per device, so its model gets geometries and materials of
    // its own before the model's groups are resolved from them.
    prepareBrowserModel(node);
    attach(node, model, state);
    attachBrowserPresentation(*this, node && model ? node : nullptr);
    if (!node || !model) return;
    // A new node shows no selection outline until the canvas selects the device.
    applyShadowCategoryMasks(false);
    if (restoresScreenContents) refreshScreenContentsAfterAttach();
    // The body's contact meshes are built in the background now, so that the first drag of the device
    // can already snap to surfaces; a drag that comes before they are ready still moves unsnapped.
    if (auto self = std::dynamic_pointer_cast<Device>(weak_from_this().lock())) prepareContactSnapshot(self);
}

}  // namespace pivora
