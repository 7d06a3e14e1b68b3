#include "scene/contact/DeviceContactPreparation.h"

#include "platform/foundation/DispatchQueue.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/devices/Device.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace pivora {

namespace {

namespace Body = DevicePoseBodyBounds;

struct Preparation {
    std::atomic<bool> cancelled{false};
};

std::map<std::string, std::shared_ptr<Preparation>>& running() {
    static std::map<std::string, std::shared_ptr<Preparation>> map;
    return map;
}

void finish(const std::string& id, const std::shared_ptr<Preparation>& preparation) {
    auto it = running().find(id);
    if (it != running().end() && it->second == preparation) running().erase(it);
}

void buildRound(std::string id, std::shared_ptr<Preparation> preparation, std::vector<Body::PendingBuild> pending,
                int round) {
    if (pending.empty() || preparation->cancelled.load() || round >= 4) {
        finish(id, preparation);
        return;
    }
    std::thread([id = std::move(id), preparation, pending = std::move(pending), round]() mutable {
        auto built = Body::buildContactMeshes(pending, preparation->cancelled);
        DispatchQueue::main().async([id, preparation, pending = std::move(pending), built = std::move(built), round] {
            if (preparation->cancelled.load()) {
                finish(id, preparation);
                return;
            }
            buildRound(id, preparation, Body::storeContactBuilds(pending, built), round + 1);
        });
    }).detach();
}

}  // namespace

void prepareContactSnapshot(const std::shared_ptr<Device>& device) {
    if (!device || !device->deviceNode() || running().count(device->id())) return;
    std::shared_ptr<Node> shadow;
    if (const auto& model = device->deviceModel(); model && model->nodes) shadow = model->nodes->shadow;
    auto pending = Body::pendingContactBuilds(device->deviceNode(), shadow);
    if (pending.empty()) return;
    auto preparation = std::make_shared<Preparation>();
    running()[device->id()] = preparation;
    buildRound(device->id(), preparation, std::move(pending), 0);
}

bool isPreparingContacts(const Device& device) { return running().count(device.id()) > 0; }

void cancelContactPreparation(const Device& device) {
    auto it = running().find(device.id());
    if (it == running().end()) return;
    it->second->cancelled = true;
    running().erase(it);
}

}  // namespace pivora
