// Copies of a device state that share no object with the original (snapshots, duplicates).
#include "state/DeviceState.h"
#include "state/services/StateServices.h"

namespace pivora {

namespace {

template <class Unit>
std::vector<Unit> retargetUnits(const std::vector<Unit>& units, const std::string& deviceID) {
    std::vector<Unit> result = units;
    for (auto& unit : result) {
        unit.id = Uuid::random();
        unit.deviceID = deviceID;
    }
    return result;
}

}  // namespace

DeviceState DeviceState::deepCopy() const {
    DeviceState copy = *this;
    copy.transformAnimationUnits = copyDeviceTransformUnits(transformAnimationUnits);
    if (labelStore) copy.labelStore = labelStore->duplicate();
    return copy;
}

DeviceState DeviceState::retargeted(const std::string& newID, const DeviceMetadata& newMetadata,
                                    const DeviceScreenContentType& newScreenContents, double dx, double dy,
                                    double dz) const {
    DeviceState moved = *this;
    moved.id = newID;
    moved.metadata = newMetadata;
    moved.screenContents = newScreenContents;
    moved.transformAnimationUnits = copyDeviceTransformUnitsWithOffset(transformAnimationUnits, glm::dvec3(dx, dy, dz));
    moved.levitationAnimationUnits = retargetUnits(levitationAnimationUnits, newID);
    moved.lidRotationAnimationUnits = retargetUnits(lidRotationAnimationUnits, newID);
    moved.screenScrollAnimationUnits = retargetUnits(screenScrollAnimationUnits, newID);
    moved.screenContentAnimationUnits = retargetUnits(screenContentAnimationUnits, newID);
    for (auto& [screenID, screen] : moved.additionalScreens) {
        screen.contentUnits = retargetUnits(screen.contentUnits, newID);
        screen.scrollUnits = retargetUnits(screen.scrollUnits, newID);
    }
    if (labelStore) moved.labelStore = labelStore->duplicate();
    return moved;
}

}  // namespace pivora
