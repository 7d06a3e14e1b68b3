// Tells the front document that its scene changed, for panels that edit the scene from outside any
// one document window (the screen adjustment panel of the material contents).
#pragma once

namespace pivora {

// Posts "canvas.changedScene" through the front document's state (which marks the document
// changed), with its current device scene as object and no user info. Nothing without a front
// document or document state. Main thread only.
void postFrontDocumentSceneChanged();

}  // namespace pivora
