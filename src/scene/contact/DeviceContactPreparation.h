// The device side of contact preparation: when a drag starts on a body whose meshes are not all
// contact-ready, the drag goes on without surface snapping and asks the device to prepare them.
// `prepareContactSnapshot` walks the device's nodes (its shadow left out) on the main thread, builds
// the missing hierarchies on a background thread and stores them back on the main queue, so a
// later drag of the same body finds it ready. At most one preparation runs per device; it is
// forgotten when it ends and cancelled with `cancelContactPreparation`. Main thread.
#pragma once

#include <memory>

namespace pivora {

class Device;

void prepareContactSnapshot(const std::shared_ptr<Device>& device);
bool isPreparingContacts(const Device& device);
void cancelContactPreparation(const Device& device);

}  // namespace pivora
