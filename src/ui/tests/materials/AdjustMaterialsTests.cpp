#include "ui/tests/TestApplication.h"
#include "ui/materials/AdjustMaterialsView.h"
#include "ui/materials/AdjustScreenViewModel.h"

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace pivora {
namespace {

class FakeHost : public AdjustMaterialsHost {
public:
    std::shared_ptr<NotificationCenter> frontNotificationCenter() override { return center; }
    std::vector<AdjustableDevice> frontShownDevices() override { return devices; }
    void notifyChangedScene() override { ++changedScenePosts; }
    std::optional<std::filesystem::path> downloadsFolder() override { return downloads; }
    void runOnNextTurn(std::function<void()> block) override { deferred.push_back(std::move(block)); }

    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::vector<AdjustableDevice> devices;
    std::optional<std::filesystem::path> downloads;
    std::vector<std::function<void()>> deferred;
    int changedScenePosts = 0;
};

std::shared_ptr<Node> surface(const std::string& name, int materials = 1) {
    auto geometry = std::make_shared<Geometry>();
    std::vector<std::shared_ptr<Material>> list;
    for (int i = 0; i < materials; ++i) list.push_back(Material::make());
    geometry->setMaterials(list);
    return Node::make(geometry, name);
}

HitResults hits(Point point, const std::vector<std::shared_ptr<Node>>& nodes) {
    HitResults result{point, {}};
    for (const auto& node : nodes) {
        HitTestResult r;
        r.node = node;
        result.results.push_back(r);
    }
    return result;
}

class AdjustMaterials : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::ensureTestApplication();
    }
    void click(Point point, const std::vector<std::shared_ptr<Node>>& nodes) {
        host->center->post(kEditorHitTestNotification, hits(point, nodes));
    }
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
};

TEST_F(AdjustMaterials, RepeatedClicksStepThroughTheSurfacesUnderThePoint) {
    auto model = AdjustScreenViewModel::make(host);
    const auto near = surface("near"), middle = surface("middle"), far = surface("far");
    const std::vector<std::shared_ptr<Node>> stack{near, middle, far};
    const std::shared_ptr<Node> expected[] = {near, middle, far, near};
    for (const auto& node : expected) {
        click({10, 20}, stack);
        EXPECT_EQ(model->currentNode(), node);
    }
    click({11, 20}, stack);
    EXPECT_EQ(model->currentNode(), near);
    click({50, 50}, {});  // hits nothing: the pick stays
    EXPECT_EQ(model->currentNode(), near);
    click({50, 50}, stack);  // but the same point again counts as a repeat
    EXPECT_EQ(model->currentNode(), middle);
    host->center->post(kEditorHitTestNotification, std::string("not hits"));
    EXPECT_EQ(model->currentNode(), middle);
}

TEST_F(AdjustMaterials, PickingReadsValuesAndHandlersWriteThem) {
    auto model = AdjustScreenViewModel::make(host);
    const auto glass = surface("glass");
    auto material = glass->geometry()->materials().front();
    material->transparent()->setIntensity(0.4);
    material->metalness()->setContents(0.7);
    material->roughness()->setContents(std::make_shared<const ImageData>());
    click({1, 1}, {glass});
    EXPECT_DOUBLE_EQ(model->transparentIntensity(), 0.4);
    EXPECT_FLOAT_EQ(*model->metallic(), 0.7f);
    EXPECT_FLOAT_EQ(*model->roughness(), 0.0f);
    EXPECT_EQ(std::get<double>(material->roughness()->contents()), 0.0);  // the texture became 0

    model->setTransparentIntensity(-1);
    EXPECT_DOUBLE_EQ(material->transparent()->intensity(), 0.4);
    model->setDiffuseScaleX(2.0f);
    EXPECT_EQ(material->diffuse()->contentsTransform(), glm::scale(glm::mat4(1), glm::vec3(2, 1, 1)));
    model->setDiffuseScaleY(3.0f);
    EXPECT_EQ(material->diffuse()->contentsTransform(), glm::scale(glm::mat4(1), glm::vec3(2, 3, 1)));

    model->applyBlackBlendAdd();
    EXPECT_EQ(material->blendMode(), BlendMode::Add);
    EXPECT_FLOAT_EQ(*model->metallic(), 0.3f);
    EXPECT_FLOAT_EQ(*model->roughness(), 0.01f);
    EXPECT_EQ(host->changedScenePosts, 1);
    EXPECT_TRUE(glass->isHidden());
    for (auto& block : host->deferred) block();
    EXPECT_FALSE(glass->isHidden());

    const auto triple = surface("triple", 3);
    click({5, 5}, {triple});
    model->setDoubleSided(true);
    for (const auto& m : triple->geometry()->materials()) EXPECT_TRUE(m->isDoubleSided());
}

TEST_F(AdjustMaterials, ScreenActionsWorkOnEveryShownDevice) {
    auto model = AdjustScreenViewModel::make(host);
    AdjustableDevice withScreen;
    withScreen.hasMaterialGroups = true;
    withScreen.groupScreenMaterial = Material::make();
    withScreen.screenMaterial = Material::make();
    double scaleX = 0;
    withScreen.setScaleX = [&](double v) { scaleX = v; };
    withScreen.contentsTransform = [&] { return glm::scale(glm::mat4(1), glm::vec3(static_cast<float>(scaleX), 1, 1)); };
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    withScreen.currentScreenImage = makeImageRef(image);
    AdjustableDevice withoutScreen;
    withoutScreen.hasMaterialGroups = true;
    withoutScreen.currentScreenImage = makeImageRef(image);
    AdjustableDevice blank;
    host->devices = {withScreen, withoutScreen, blank};

    model->setScreenWrapMode(WrapMode::Repeat);
    EXPECT_EQ(withScreen.groupScreenMaterial->diffuse()->wrapS(), WrapMode::Repeat);
    EXPECT_EQ(withScreen.groupScreenMaterial->diffuse()->wrapT(), WrapMode::Repeat);
    model->setScreenLightingModel(LightingModel::Constant);
    EXPECT_EQ(withScreen.groupScreenMaterial->lightingModel(), LightingModel::Constant);
    model->setScreenScaleX(1);
    EXPECT_EQ(scaleX, 1);
    EXPECT_EQ(withScreen.screenMaterial->diffuse()->contentsTransform(), glm::mat4(1));

    QTemporaryDir dir;
    host->downloads = std::filesystem::path(dir.path().toStdString());
    const auto files = model->saveScreensAsPNG();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.png"}).size(), 2);
    host->downloads.reset();
    EXPECT_TRUE(model->saveScreensAsPNG().empty());
}

TEST_F(AdjustMaterials, PageShowsTheHintUntilAMaterialIsPicked) {
    AdjustMaterialsView view(host);
    view.show();
    auto visibleText = [&](const QString& text) {
        for (auto* label : view.findChildren<QLabel*>())
            if (label->text() == text && label->isVisible()) return true;
        return false;
    };
    EXPECT_TRUE(visibleText("Click a material on the 3D model in the canvas. You most likely want the glass."));
    click({3, 3}, {surface("")});
    EXPECT_TRUE(visibleText("No name"));
    EXPECT_FALSE(visibleText("Click a material on the 3D model in the canvas. You most likely want the glass."));
}

}  // namespace
}  // namespace pivora
