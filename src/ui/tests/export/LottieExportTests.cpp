#include "export/BodyMovinExport.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/graphics/ImageIO.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"

#include "ui/tests/TestApplication.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pivora {
namespace {

QImage toImage(const ImageData& data) {
    QImage image(data.width, data.height, QImage::Format_RGBA8888);
    for (int y = 0; y < data.height; ++y)
        std::memcpy(image.scanLine(y), data.bytes.data() + std::size_t(y) * data.width * 4, std::size_t(data.width) * 4);
    return image;
}

QImage fromDataURL(const std::string& url) {
    const auto comma = url.find(',');
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(url.substr(comma + 1)));
    return decodeImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).convertToFormat(QImage::Format_RGBA8888);
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return largest;
}

// A red square that slides from left to right over one second on a transparent background.
struct SlidingSquare {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera = Node::make("camera");
    SlidingSquare() {
        camera->setCamera(Camera::make());
        camera->camera()->usesOrthographicProjection = true;
        camera->camera()->orthographicScale = 2;
        camera->setPosition({0, 0, 5});
        scene->rootNode()->addChildNode(camera);
        scene->background()->setContents(Color::srgb(0, 0, 0, 0));
        auto material = Material::make();
        material->setLightingModel(LightingModel::Constant);
        material->diffuse()->setContents(Color::srgb(1, 0, 0));
        auto plane = PlaneGeometry::make(0.8, 0.8);
        plane->setMaterials({material});
        auto square = Node::make(plane, "square");
        scene->rootNode()->addChildNode(square);
        auto slide = std::make_shared<KeyframeAnimation>("position.x");
        slide->values = {-1.0, 1.0};
        slide->duration = 1;
        slide->usesSceneTimeBase = true;
        slide->fillsForward = true;
        square->addAnimation(slide, "slide");
    }
};

TEST(LottieExport, ThreeRenderedFramesPlayBackAsRendered) {
    testing::ensureTestApplication();
    OffscreenRenderer renderer;
    SlidingSquare rig;
    const int fps = 3, width = 96, height = 64;
    std::vector<QImage> rendered;
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
        const auto image = renderer.snapshot(rig.scene, rig.camera, double(i) / fps, width, height);
        ASSERT_TRUE(image && image->isValid());
        rendered.push_back(toImage(*image));
        // Transparent backgrounds travel as PNG frames.
        auto url = base64DataURL(rendered.back(), 1.0, ImageFormat::png);
        ASSERT_TRUE(url);
        frames.push_back(*url);
    }
    ASSERT_GT(largestDifference(rendered[0], rendered[1]), 200) << "the square moves between frames";

    const auto folder = std::filesystem::temp_directory_path() / ("pivora-lottie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "Demo.json";
    BodyMovinExport::makeFromFrames(fps, frames, width, height).write(file);

    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const auto json = nlohmann::json::parse(text.str());
    EXPECT_EQ(json["fr"], fps);
    EXPECT_EQ(json["op"], 3);
    EXPECT_EQ(json["w"], width);
    EXPECT_EQ(json["h"], height);
    std::map<std::string, std::string> assets;
    for (const auto& asset : json["assets"]) assets[asset["id"]] = asset["p"];
    // As a player does it: at each frame exactly one image layer is visible, and it shows that frame.
    for (int t = 0; t < json["op"].get<int>(); ++t) {
        std::vector<const nlohmann::json*> visible;
        for (const auto& layer : json["layers"])
            if (layer["ty"] == 2 && layer["ip"].get<int>() <= t && t < layer["op"].get<int>()) visible.push_back(&layer);
        ASSERT_EQ(visible.size(), 1u) << "frame " << t;
        const QImage shown = fromDataURL(assets.at((*visible.front())["refId"]));
        ASSERT_EQ(shown.size(), rendered[size_t(t)].size());
        EXPECT_EQ(largestDifference(shown, rendered[size_t(t)]), 0) << "frame " << t;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pivora
