// The scene-preparation editors: drag strips and the shared step, the node editor over live nodes,
// the gallery folder page and the tools' navigation.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <fstream>

#include <gtest/gtest.h>

#include "document/Shared.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/CustomScene.h"
#include "state/PivoraState.h"
#include "ui/format/SidebarControls.h"
#include "ui/scene/SceneEditorHost.h"
#include "ui/scene/SceneNodeEditors.h"
#include "ui/tests/TestApplication.h"

namespace pivora {
namespace {

class SceneEditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureTestApplication();
        UserDefaults::standard().removeObject("step");
        UserDefaults::standard().removeObject(SceneEditorNavigationView::selectionKey);
    }
};

TEST_F(SceneEditorsTest, DragEventsMoveByOneStepInTheDirectionOfTravel) {
    const auto none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    struct Case {
        const char* what;
        double translation, last;
        Qt::KeyboardModifiers modifiers;
        double change;
    };
    const Case cases[] = {
        {"right", 5, 2, none, 0.01},
        {"left", 1, 2, none, -0.01},
        {"shift", 5, 2, shift, 0.1},
        {"ctrl and shift", 5, 2, ctrl | shift, 0.001},
        {"ctrl alone", 5, 2, ctrl, 0.01},
        {"no horizontal travel", 2, 2, none, -0.01},
        {"first event after a drag that ended left", 0, -4, none, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(scrubbedValue(1, c.translation, c.last, 0.01, c.modifiers) - 1, c.change, 1e-12) << c.what;
    // A negative step runs the other way; zero stands still.
    EXPECT_NEAR(scrubbedValue(1, 5, 2, -0.01, none), 0.99, 1e-12);
    EXPECT_EQ(scrubbedValue(1, 5, 2, 0, none), 1);

    double value = 0;
    EditProperty property("x", [&] { return value; }, [&](double v) { value = v; });
    property.dragChanged(0, none);  // a press: no travel yet
    property.dragChanged(3, none);
    property.dragChanged(6, none);
    EXPECT_NEAR(value, 0.01, 1e-12);
    EXPECT_EQ(property.lastValue(), 6);
    EXPECT_NEAR(property.field()->value(), 0.01, 1e-9);
}

TEST_F(SceneEditorsTest, TheStepIsOneSettingForEveryGroup) {
    double v[6] = {};
    auto get = [&](int i) { return [&, i] { return v[i]; }; };
    auto set = [&](int i) { return [&, i](double x) { v[i] = x; }; };
    Edit3DProperties a("Position", get(0), set(0), get(1), set(1), get(2), set(2));
    Edit3DProperties b("Scale", get(3), set(3), get(4), set(4), get(5), set(5));
    EXPECT_NEAR(a.stepField()->value(), 0.01, 1e-9);
    a.stepField()->setValue(0.5);
    EXPECT_EQ(sceneNodeDragStep(), 0.5);
    EXPECT_NEAR(b.stepField()->value(), 0.5, 1e-9);
    b.component(1)->dragChanged(10, Qt::NoModifier);
    EXPECT_NEAR(v[4], 0.5, 1e-12);
}

TEST_F(SceneEditorsTest, TheNodeEditorWritesStraightIntoTheNodeAndShowsTheGeometrysOwnRows) {
    auto sphere = Node::make(SphereGeometry::make(1), "aux-sphere");
    EditObjectView view(sphere);
    EXPECT_FALSE(view.boxEditor());
    EXPECT_FALSE(view.floorEditor());
    EXPECT_EQ(view.title()->text(), "aux-sphere");

    int changes = 0;
    QObject::connect(&view, &EditObjectView::nodeChanged, [&] { ++changes; });
    view.group(2)->component(0)->field()->setValue(90);
    EXPECT_FLOAT_EQ(sphere->eulerAngles().x, 90) << "radians, unconverted";
    view.group(0)->component(1)->field()->setValue(2.5);
    EXPECT_FLOAT_EQ(sphere->position().y, 2.5f);
    // Scrolling the page over a field it has not focused leaves the object alone.
    auto* field = view.group(0)->component(1)->field();
    QWheelEvent wheel(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_FLOAT_EQ(sphere->position().y, 2.5f);
    view.metalness()->setValue(250);
    EXPECT_NEAR(sphere->geometry()->firstMaterial()->metalness()->intensity(), 0.25, 1e-9);
    EXPECT_GE(changes, 3);

    // An image as diffuse shows purple; a picked colour replaces it.
    auto material = sphere->geometry()->firstMaterial();
    material->diffuse()->setContents(ImageData::rgba8(1, 1, {255, 0, 0, 255}));
    view.setSelectedNode(sphere);
    EXPECT_EQ(*view.colorWell()->color(), Color::srgb(0.5, 0, 0.5));
    view.colorWell()->chooseColor(Color::srgb(0, 1, 0));
    const auto contents = material->diffuse()->contents();
    ASSERT_TRUE(std::holds_alternative<Color>(contents));
    EXPECT_EQ(std::get<Color>(contents), Color::srgb(0, 1, 0));

    // Clearing the name leaves an empty title, not the placeholder.
    view.nameField()->setText("");
    emit view.nameField()->textEdited("");
    EXPECT_EQ(sphere->name(), "");
    EXPECT_EQ(view.title()->text(), "");

    // A box and a floor bring their own rows; the box takes what it is given.
    auto box = BoxGeometry::make(1, 1, 1);
    view.setSelectedNode(Node::make(box, "aux-box"));
    ASSERT_TRUE(view.boxEditor());
    EXPECT_FALSE(view.floorEditor());
    view.boxEditor()->findChild<QDoubleSpinBox*>("W")->setValue(3);
    EXPECT_EQ(box->width(), 3);
    view.boxEditor()->findChild<QSpinBox*>("Ls")->setValue(4);
    EXPECT_EQ(box->lengthSegmentCount(), 4);
    auto floor = FloorGeometry::make();
    view.setSelectedNode(Node::make(floor, "aux-floor"));
    ASSERT_TRUE(view.floorEditor());
    view.floorEditor()->reflectivity()->setValue(700);
    EXPECT_NEAR(floor->reflectivity(), 0.7, 1e-9);
}

TEST_F(SceneEditorsTest, AnImportedRootGetsAnEmptyGeometryWithAWhiteMaterialWhenShown) {
    auto root = Node::make("aux-import");
    auto child = Node::make(BoxGeometry::make(), "part");
    root->addChildNode(child);
    const auto childGeometry = child->geometry();
    EditObjectView view(root);
    ASSERT_TRUE(root->geometry());
    EXPECT_TRUE(root->geometry()->sources().empty());
    EXPECT_EQ(*view.colorWell()->color(), Color::white(1));
    EXPECT_FALSE(view.boxEditor()) << "the root's own (empty) geometry decides";
    // An existing geometry is never replaced.
    EditObjectView::material(*child);
    EXPECT_EQ(child->geometry(), childGeometry);
}

TEST_F(SceneEditorsTest, TheGalleryFolderFollowsTheSceneNameAndCountsVisibleEntries) {
    struct Case {
        const char* name;
        const char* folder;
    } cases[] = {{"Desk Setup", "desk-setup"}, {"Two  Spaces", "two--spaces"}, {"Device", "device"}, {"Ünï_Çode", "ünï_çode"}};
    for (const auto& c : cases)
        EXPECT_EQ(EditSceneGalleryViewModel::galleryFolder("/home/u", c.name),
                  std::filesystem::path("/home/u/Downloads") / c.folder / "heroGallery")
            << c.name;

    QTemporaryDir home;
    const std::filesystem::path root = home.path().toStdString();
    EditSceneGalleryViewModel missing(root, "Desk Setup");
    EXPECT_EQ(missing.imageCount(), 0);
    const auto folder = EditSceneGalleryViewModel::galleryFolder(root, "Desk Setup");
    std::filesystem::create_directories(folder / "sub");
    for (const char* file : {"a.png", "b.jpg", ".DS_Store", "notes.txt"}) std::ofstream(folder / file) << "x";
    EditSceneGalleryView view(new EditSceneGalleryViewModel(root, "Desk Setup"));
    EXPECT_EQ(view.viewModel()->imageCount(), 4) << "two images, a text file and a subfolder; not the hidden file";
    EXPECT_EQ(view.countLine()->text(), "4 images in folder");
}

TEST_F(SceneEditorsTest, TheSceneNameComesFromTheCustomSceneAndTheToolSelectionIsKept) {
    auto hub = Shared::make();
    EXPECT_EQ(SceneEditorHelper::sceneNameOf(hub.get()), "Device");
    EXPECT_EQ(SceneEditorHelper::sceneNameOf(nullptr), "Device");
    auto metadata = std::make_shared<DeviceSceneMetadata>();
    metadata->name = std::string("Desk  Setup");
    hub->pivoraState()->setCustomScene(CustomScene::withScene(Scene::make(), metadata));
    EXPECT_EQ(SceneEditorHelper::sceneNameOf(hub.get()), "Desk  Setup");

    {
        SceneEditorViewController editor;
        editor.navigation()->select(11);
        EXPECT_EQ(UserDefaults::standard().integerForKey(SceneEditorNavigationView::selectionKey), 11);
        EXPECT_TRUE(dynamic_cast<EditSceneGalleryView*>(editor.navigation()->detail()));
    }
    SceneEditorViewController reopened;
    EXPECT_EQ(reopened.navigation()->selection(), 11);
    EXPECT_TRUE(dynamic_cast<EditSceneGalleryView*>(reopened.navigation()->detail()));
}

}  // namespace
}  // namespace pivora
