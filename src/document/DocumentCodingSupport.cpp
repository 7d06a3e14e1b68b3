#include "document/DocumentCodingSupport.h"

#include <mutex>

#include "export/OutputRatioPresets.h"
#include "model/camera/CameraConfig.h"
#include "export/ExportArchiving.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "platform/scenegraph/SceneArchive.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceSpanSceneAccess.h"
#include "state/services/StateHooks.h"
#include "state/spans/SpanStateTypes.h"
#include "state/PivoraState.h"
#include "state/timeline/TimelineStateHooks.h"
#include "timeline/TimelineArchiving.h"

namespace pivora {

void registerDocumentCodingSupport() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerSceneArchiveClasses();
        registerTimelineArchiveClasses();
        registerExportArchiveClasses();
        registerDeviceSceneArchiveClasses();
        installTimelineStateHooks();
        installDeviceStateHooks();
        installSceneAssemblyHooks();
        installSpanUnitStateHooks();
        installDeviceSpanSceneAccess();
        // With the scene hooks in place, a document holding an assembled scene can also be written.
        PivoraState::registerArchiveClassNames();
        StateHooks::shared().initialAspectRatio = [] { return initialAspectRatio(); };
        StateHooks::shared().cameraConfigOfNewCamera = [] { return CameraConfig::defaultConfig(); };
        StateHooks::shared().cameraConfigFromLegacyCamera = cameraConfigFromLegacyCamera;
    });
}

}  // namespace pivora
