#include "scene/assembly/BuiltInSceneThumbnails.h"

#include "model/catalogue/CatalogueDesigns.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceModel.h"
#include "model/materials/MaterialContentsApplying.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "scene/assembly/CustomModelLoader.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/ScreenPlaceholders.h"

#include <QCoreApplication>
#include <QImage>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace pivora {

namespace {

// Raised whenever the way the picture is taken changes (view, lights, placeholder, size rules), so
// pictures drawn by an older build are drawn again.
constexpr const char* kPictureRecipe = "thumbnail-recipe-2";

// Seen from the front, a little from the right and from above, as a new document first shows it.
constexpr float kYawDegrees = -28;
constexpr float kPitchDegrees = 12;
constexpr double kFieldOfView = 30;
// The empty-screen card is drawn at most kPlaceholderDrawPixels large (its longer side) and shown
// at most kPlaceholderPixels large.
constexpr double kPlaceholderDrawPixels = 4096;
constexpr double kPlaceholderPixels = 640;

// A soft studio sky for the reflections of the case: bright above, a warm light band, a darker floor.
std::shared_ptr<const ImageData> studioEnvironment() {
    static const auto image = [] {
        constexpr int w = 64, h = 32;
        std::vector<float> floats(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            const float v = (float(y) + 0.5f) / float(h);  // 0 at the top
            float level = v < 0.5f ? 1.6f - v : 0.35f + 0.2f * (1 - v);
            if (v > 0.3f && v < 0.42f) level += 1.2f;  // the band the case edges catch
            for (int x = 0; x < w; ++x) {
                float* p = &floats[(size_t(y) * w + x) * 4];
                p[0] = level;
                p[1] = level * 0.98f;
                p[2] = level * 0.95f;
                p[3] = 1;
            }
        }
        return ImageData::rgba32f(w, h, std::move(floats), "thumbnail studio");
    }();
    return image;
}

void addLight(Scene& scene, Light::Type type, double intensity, glm::vec3 position) {
    auto node = Node::make("thumbnail light");
    auto light = Light::make(type);
    light->intensity = intensity;
    node->setLight(light);
    node->setPosition(position);
    if (type == Light::Type::Directional) node->look({0, 0, 0});
    scene.rootNode()->addChildNode(node);
}

// Puts the empty-screen card on every screen of one model and hides its baked shadow.
void dressModel(const std::shared_ptr<Node>& wrapper, const DeviceMetadata& metadata) {
    wrapper->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        if (node->name() != "Device") return true;
        auto model = deviceModelForNode(node);
        model->setUp(node);
        if (model->nodes && model->nodes->shadow) model->nodes->shadow->setHidden(true);
        const auto screen = model->materials ? model->materials->screen : nullptr;
        if (screen && metadata.screenSize && metadata.screenSize->width > 0 && metadata.screenSize->height > 0) {
            // Drawn at the display's own size (so the card names it), then made small for the picture.
            const Size full = *metadata.screenSize;
            const double drawScale = std::min(1.0, kPlaceholderDrawPixels / std::max(full.width, full.height));
            const auto card = renderDevicePlaceholderImage(
                false, metadata.isUniversal, {std::round(full.width * drawScale), std::round(full.height * drawScale)});
            if (card && !card->isNull()) {
                const double scale = std::min(1.0, kPlaceholderPixels / std::max(card->width(), card->height()));
                const QImage small = card->scaled(std::max(1, int(std::lround(card->width() * scale))),
                                                  std::max(1, int(std::lround(card->height() * scale))),
                                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                screen->diffuse()->setContents(imageDataFromImage(small, "placeholder"));
            }
        }
        return false;
    });
    // Nodes the device code treats as shadows are left out of the picture however they are nested.
    wrapper->enumerateHierarchy([](const std::shared_ptr<Node>& node) {
        if (node->name() == "fauxShadowPlane" || node->name() == "Shadow") node->setHidden(true);
        return true;
    });
}

// The corners of every visible geometry in world space.
std::vector<glm::vec3> visibleCorners(const std::shared_ptr<Node>& root) {
    std::vector<glm::vec3> corners;
    std::function<void(const std::shared_ptr<Node>&)> walk = [&](const std::shared_ptr<Node>& node) {
        if (node->isHidden()) return;
        if (node->geometry()) {
            const BoundingBox box = node->geometryBoundingBox();
            if (!box.isEmpty()) {
                const glm::mat4& world = node->worldTransform();
                for (int i = 0; i < 8; ++i) {
                    const glm::vec3 c{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                      (i & 4) ? box.max.z : box.min.z};
                    corners.push_back(glm::vec3(world * glm::vec4(c, 1)));
                }
            }
        }
        for (const auto& child : node->childNodes()) walk(child);
    };
    walk(root);
    return corners;
}

BoundingBox boundsOf(const std::vector<glm::vec3>& corners) {
    BoundingBox box;
    for (const auto& c : corners) {
        box.min = glm::min(box.min, c);
        box.max = glm::max(box.max, c);
    }
    return box;
}

// A camera looking along the picture's direction at the middle of the corners, as close as it can
// stand with every corner inside a square picture (a small margin around).
std::shared_ptr<Node> framingCamera(const std::vector<glm::vec3>& corners) {
    const glm::vec3 target = boundsOf(corners).center();
    const glm::mat4 turn = glm::rotate(glm::mat4(1), glm::radians(kYawDegrees), glm::vec3(0, 1, 0)) *
                           glm::rotate(glm::mat4(1), glm::radians(-kPitchDegrees), glm::vec3(1, 0, 0));
    const glm::vec3 back = glm::normalize(glm::vec3(turn * glm::vec4(0, 0, 1, 0)));  // target → camera
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), back));
    const glm::vec3 up = glm::cross(back, right);
    const float slope = float(std::tan(glm::radians(kFieldOfView / 2))) * 0.92f;
    float distance = 0, farthest = 0;
    for (const auto& c : corners) {
        const glm::vec3 d = c - target;
        const float along = glm::dot(d, back);  // towards the camera
        distance = std::max({distance, std::abs(glm::dot(d, right)) / slope + along, std::abs(glm::dot(d, up)) / slope + along});
        farthest = std::max(farthest, glm::length(d));
    }
    auto node = Node::make("thumbnail camera");
    auto camera = Camera::make();
    camera->fieldOfView = kFieldOfView;
    camera->zNear = std::max(0.01, double(distance - farthest) * 0.5);
    camera->zFar = double(distance + farthest) * 2 + 1;
    node->setCamera(camera);
    node->setPosition(target + back * distance);
    node->look(target, glm::vec3(0, 1, 0));
    return node;
}

std::string designFingerprint(const std::string& design) {
    // Left alive at exit: a worker may still read them.
    static auto* lock = new std::mutex;
    static auto* known = new std::map<std::string, std::string>;
    {
        std::lock_guard guard(*lock);
        if (auto it = known->find(design); it != known->end()) return it->second;
    }
    const auto generated = generateBuiltInDeviceScene(design);
    auto bytes = writeSceneToMemory(*generated.scene, true);
    const std::string metadata = encodeJSON(generated.metadata);
    bytes.insert(bytes.end(), metadata.begin(), metadata.end());
    const std::string digest = sha256Hex(bytes);
    std::lock_guard guard(*lock);
    (*known)[design] = digest;
    return digest;
}

constexpr auto kStartDelay = std::chrono::milliseconds(1500);

// The one thread that draws pictures, with the one renderer; the renderer is let go after a while
// without work and made again when needed. At exit the waiting work is dropped and the thread ends
// after the picture it is drawing, before the libraries it uses go away.
class ThumbnailThread {
public:
    static ThumbnailThread& shared() {
        // Never destroyed: it is stopped at exit instead.
        static auto* instance = new ThumbnailThread;
        return *instance;
    }

    ImageRef run(const std::function<ImageRef(OffscreenRenderer&)>& draw) {
        std::packaged_task<ImageRef()> task([this, draw]() -> ImageRef {
            auto* renderer = ensureRenderer();
            if (!renderer) return nullptr;
            try {
                return draw(*renderer);
            } catch (const std::exception& error) {
                logDebug("thumbnail: drawing failed:", std::string(error.what()));
                return nullptr;
            }
        });
        auto result = task.get_future();
        {
            std::lock_guard guard(m_lock);
            if (m_stopping) return nullptr;
            m_jobs.push_back(std::move(task));
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { loop(); });
                stopAtExit();
                if (QCoreApplication::instance()) qAddPostRoutine([] { shared().stop(); });
            }
        }
        m_wake.notify_one();
        try {
            return result.get();
        } catch (const std::future_error&) {
            return nullptr;  // dropped at exit
        }
    }

private:
    OffscreenRenderer* ensureRenderer() {
        if (m_renderer) return m_renderer.get();
        if (m_unavailable) return nullptr;
        try {
            RendererSettings settings;
            settings.defaultShadowMapSize = 512;
            settings.environmentWidth = 64;
            settings.environmentSampleCount = 16;
            m_renderer = std::make_unique<OffscreenRenderer>(settings);
            // A first small picture sets the driver's shader compiler up before the stop is
            // registered for exit (see stopAtExit).
            drawBuiltInSceneThumbnail("phone", *m_renderer, 16);
            stopAtExit();
        } catch (const std::exception& error) {
            // No GL here: no pictures for the rest of the run, and no error for the user.
            m_unavailable = true;
            logDebug("thumbnail: no renderer:", std::string(error.what()));
        }
        return m_renderer.get();
    }

    void loop() {
        std::unique_lock guard(m_lock);
        while (!m_stopping) {
            if (m_jobs.empty()) {
                const bool woken = m_wake.wait_for(guard, std::chrono::seconds(20), [this] { return m_stopping || !m_jobs.empty(); });
                if (!woken) {
                    guard.unlock();
                    m_renderer.reset();  // idle: give the GL memory back
                    guard.lock();
                }
                continue;
            }
            if (!m_renderer && !m_unavailable) {
                // The GL driver is brought up a moment after the first request, not while the
                // process may be ending: a driver starting up during exit does not survive it.
                if (m_wake.wait_for(guard, kStartDelay, [this] { return m_stopping; })) break;
            }
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            guard.unlock();
            job();
            stopAtExit();
            guard.lock();
        }
        guard.unlock();
        m_renderer.reset();
    }

    // Exit handlers run last-registered first, and the GL driver and its compiler register their
    // own (which end their threads and state) as they first need them. The stop is registered again
    // after each picture, so it runs before those and a picture being drawn at exit is finished
    // while the driver still stands. An application that ends through its QCoreApplication stops
    // the thread earlier still (a post routine).
    void stopAtExit() { std::atexit([] { shared().stop(); }); }

    void stop() {
        std::deque<std::packaged_task<ImageRef()>> dropped;
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
            dropped.swap(m_jobs);
        }
        m_wake.notify_one();
        dropped.clear();  // their callers get no picture
        if (m_thread.joinable()) m_thread.join();
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<ImageRef()>> m_jobs;
    std::thread m_thread;
    bool m_stopping = false;
    // Touched on the thread only.
    std::unique_ptr<OffscreenRenderer> m_renderer;
    bool m_unavailable = false;
};

}  // namespace

BuiltInCatalogueModels builtInCatalogueModels(const std::string& name) {
    BuiltInCatalogueModels models;
    models.scene = Scene::make();
    std::vector<float> widths;
    for (const auto& design : builtInDesignsForScene(name)) {
        auto generated = generateBuiltInDeviceScene(design);
        auto wrapper = Node::make(SceneNodeNames::customReference);
        for (const auto& child : std::vector(generated.scene->rootNode()->childNodes())) {
            child->setScale(child->scale() * float(CustomModelLoader::legacyModelScale));
            wrapper->addChildNode(child);
        }
        widths.push_back(wrapper->boundingBox().size().x);
        models.wrappers.push_back(wrapper);
        models.metadata.push_back(std::move(generated.metadata));
        models.designs.push_back(design);
    }
    // Side by side, centred on the origin, two centimetres apart.
    constexpr float gap = 2;
    const auto& wrappers = models.wrappers;
    float total = gap * float(wrappers.empty() ? 0 : wrappers.size() - 1);
    for (float width : widths) total += width;
    float left = -total / 2;
    for (size_t i = 0; i < wrappers.size(); ++i) {
        if (wrappers.size() > 1) wrappers[i]->setPosition({left + widths[i] / 2, 0, 0});
        left += widths[i] + gap;
        models.scene->rootNode()->addChildNode(wrappers[i]);
    }
    return models;
}

std::string builtInSceneFingerprint(const std::string& name) {
    const auto designs = builtInDesignsForScene(name);
    if (designs.empty()) return {};
    std::string text = kPictureRecipe;
    for (const auto& design : designs) text += "\n" + design + " " + designFingerprint(design);
    return sha256Hex(text);
}

ImageRef drawBuiltInSceneThumbnail(const std::string& name, OffscreenRenderer& renderer, int pixels) {
    auto models = builtInCatalogueModels(name);
    if (models.wrappers.empty() || pixels <= 0) return nullptr;
    for (size_t i = 0; i < models.wrappers.size(); ++i) dressModel(models.wrappers[i], models.metadata[i]);
    const auto corners = visibleCorners(models.scene->rootNode());
    if (corners.empty()) return nullptr;

    Scene& scene = *models.scene;
    scene.lightingEnvironment()->setContents(studioEnvironment());
    scene.lightingEnvironment()->setIntensity(0.9);
    const BoundingBox bounds = boundsOf(corners);
    const float reach = glm::length(bounds.max - bounds.min) * 2;
    addLight(scene, Light::Type::Directional, 900, glm::vec3(-0.6f, 1.0f, 0.9f) * reach);
    addLight(scene, Light::Type::Ambient, 250, {0, 0, 0});
    auto camera = framingCamera(corners);
    scene.rootNode()->addChildNode(camera);

    FrameRequest request;
    request.scene = models.scene;
    request.pointOfView = camera;
    request.width = pixels;
    request.height = pixels;
    request.sampleCount = 4;
    request.drawsBackground = false;
    const auto image = renderer.render(request);
    if (!image || image->format != ImageData::Format::RGBA8 || image->width != pixels || image->height != pixels)
        return nullptr;
    QImage picture(image->bytes.data(), pixels, pixels, pixels * 4, QImage::Format_RGBA8888);
    return makeImageRef(picture.copy());
}

BuiltInThumbnailMaker BuiltInThumbnailMaker::standard() {
    return {builtInSceneFingerprint, drawBuiltInSceneThumbnail};
}

ImageRef drawOnThumbnailThread(const std::function<ImageRef(OffscreenRenderer&)>& draw) {
    return ThumbnailThread::shared().run(draw);
}

}  // namespace pivora
