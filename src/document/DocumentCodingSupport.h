// Everything a document needs registered before one is read or written: the archived classes of
// the scene graph, the timeline, the export settings and the device scenes, and the hooks through
// which the state hands devices, span units and timeline migrations to their owners. Safe to call
// any number of times from any thread; the work runs once.
#pragma once

namespace pivora {

void registerDocumentCodingSupport();

}  // namespace pivora
