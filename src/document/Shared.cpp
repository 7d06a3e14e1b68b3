#include "document/Shared.h"

#include <cmath>
#include <filesystem>
#include <thread>

#include <QImage>

#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

Shared::ControllerFactories& Shared::ControllerFactories::shared() {
    static ControllerFactories factories;
    return factories;
}

std::shared_ptr<Shared> Shared::make() {
    auto hub = std::make_shared<Shared>(Token{}, PivoraState::make());
    hub->finishSetup("shared init BIRTH, ");
    return hub;
}

std::shared_ptr<Shared> Shared::makeWithState(std::shared_ptr<PivoraState> state) {
    auto hub = std::make_shared<Shared>(Token{}, std::move(state));
    hub->finishSetup("shared init STATE, ");
    return hub;
}

Shared::Shared(Token, std::shared_ptr<PivoraState> state)
    : notificationCenter_(std::make_shared<NotificationCenter>()),
      pivoraState_(std::move(state)),
      id_(Uuid::random().uuidString()) {
    auto& factories = ControllerFactories::shared();
    if (factories.personalCamera) personalCamera = factories.personalCamera();
    if (factories.deviceModelStore) deviceModelStore = factories.deviceModelStore();
    if (factories.defaults) defaults = factories.defaults();
    if (factories.deviceLayoutController) deviceLayoutController = factories.deviceLayoutController();
}

Shared::~Shared() { logDebug("mem: Shared deinit"); }

void Shared::finishSetup(const char* birth) {
    // The state can only point back at the hub once the hub is held by a shared_ptr.
    if (pivoraState_) pivoraState_->setDelegate(shared_from_this());
    logDebug("dref: Shared is born");
    logDebug(std::string(birth), id_, "pivorastateID", pivoraState_ ? pivoraState_->values().id : std::string());
}

std::shared_ptr<UndoManager> Shared::stateUndoManager() {
    auto owner = delegate_.lock();
    return owner ? owner->undoManager() : nullptr;
}

std::string Shared::uniqueOutputURL(const std::string& fileName) {
    namespace fs = std::filesystem;
    const bool inDownloads = UserDefaults::standard().boolForKey("saveInDownloads");
    const fs::path folder = inDownloads ? Locations::downloadsDirectory() : Locations::cachesDirectory();
    const fs::path full = folder / fileName;
    const std::string base = full.stem().string();
    std::string ext = full.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    auto candidateFor = [&](const std::string& stem) {
        return ext.empty() ? folder / stem : folder / (stem + "." + ext);
    };
    fs::path candidate = candidateFor(base);
    std::error_code error;
    for (int counter = 1; fs::exists(candidate, error); ++counter) {
        candidate = candidateFor(base + " " + std::to_string(counter));
    }
    return candidate.string();
}

Shared::PosterFrameReader& Shared::posterFrameReader() {
    static PosterFrameReader reader;
    return reader;
}

Shared::DurationReader& Shared::movieDurationReader() {
    static DurationReader reader;
    return reader;
}

void Shared::videoPosterFrame(const std::string& movieFile, std::function<void(const ImageRef&)> completion) {
    PosterFrameReader reader = posterFrameReader();
    DurationReader duration = movieDurationReader();
    std::thread([movieFile, completion = std::move(completion), reader, duration] {
        std::optional<ImageRef> image;
        if (reader) {
            const double seconds = duration ? duration(movieFile).value_or(0) : 0;
            // The frame a third of the way in, on the 1/600 s grid movies are timed on.
            const double at = std::floor(seconds / 3.0 * 600.0) / 600.0;
            try {
                image = reader(movieFile, at);
            } catch (const std::exception& error) {
                logDebug("poster: can't read a frame of", movieFile, std::string(error.what()));
            }
        }
        if (!image || !*image) {
            QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            image = makeImageRef(empty);
        }
        completion(*image);
    }).detach();
}

}  // namespace pivora
