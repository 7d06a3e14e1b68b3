#include "ui/timeline/FrontDocumentScene.h"

#include "document/DocumentServices.h"
#include "document/Shared.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <any>

namespace pivora {

void postFrontDocumentSceneChanged() {
    auto shared = frontDocumentShared();
    if (!shared || !shared->pivoraState()) return;
    auto& state = *shared->pivoraState();
    std::any scene;
    if (auto deviceScene = state.values().deviceScene) scene = deviceScene;
    state.notify("canvas.changedScene", scene, {}, true);
}

}  // namespace pivora
