// A snapshot of a scene: the archive it makes later holds the scene as it was when the snapshot was
// taken, shares what the scene shares, writes a replaced material as its replacement, and encodes
// each image once, when the archive is made.
#include <gtest/gtest.h>

#include "document/DocumentArchiveSnapshot.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"
#include "platform/scenegraph/SceneImageArchiveCache.h"
#include "platform/scenegraph/Shapes.h"

namespace pivora {
namespace {

std::shared_ptr<const ImageData> picture(uint8_t red) {
    std::vector<uint8_t> bytes(4 * 4 * 4, 255);
    for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = red;
    return ImageData::rgba8(4, 4, std::move(bytes), "picture");
}

TEST(DocumentArchiveSnapshot, SceneObjectsAreWrittenAsTheyWereWithSharingReplacementsAndOneEncodingPerImage) {
    registerSceneArchiveClasses();
    auto scene = Scene::make();
    const auto image = picture(10);
    // One material on two boxes; a second material that the snapshot replaces; a light.
    auto shared = Material::make();
    shared->diffuse()->setContents(image);
    auto replaced = Material::make();
    replaced->diffuse()->setContents(Color::srgb(1, 0, 0));
    auto replacement = Material::make();
    replacement->diffuse()->setContents(image);  // the same picture again
    auto first = BoxGeometry::make(), second = BoxGeometry::make(), third = BoxGeometry::make();
    first->setMaterials({shared});
    second->setMaterials({shared});
    third->setMaterials({replaced});
    for (const auto& geometry : {std::shared_ptr<Geometry>(first), std::shared_ptr<Geometry>(second),
                                 std::shared_ptr<Geometry>(third)})
        scene->rootNode()->addChildNode(Node::make(geometry));
    auto lamp = Node::make("lamp");
    auto light = Light::make(Light::Type::Spot);
    light->intensity = 800;
    lamp->setLight(light);
    scene->rootNode()->addChildNode(lamp);

    auto images = std::make_shared<SceneImageArchiveCache>();
    DocumentArchiveSnapshot snapshot(scene, nullptr, images, {{replaced.get(), replacement}});
    EXPECT_EQ(snapshot.nativeCopyCount(), 3u) << "two materials and a light, each copied once";
    EXPECT_EQ(images->encodedCount(), 0u) << "nothing is encoded while recording";

    // Edits after the snapshot belong to the next save.
    shared->diffuse()->setContents(Color::srgb(0, 1, 0));
    light->intensity = 5;
    first->setMaterials({Material::make()});
    scene->rootNode()->addChildNode(Node::make("late"));

    const auto bytes = snapshot.archivedData();
    EXPECT_EQ(images->encodedCount(), 1u) << "one picture, shown by two materials, encoded once";
    auto back = unarchiveScene(bytes);
    ASSERT_TRUE(back);
    const auto& children = back->rootNode()->childNodes();
    ASSERT_EQ(children.size(), 4u);
    auto materialOf = [&](size_t i) { return children[i]->geometry()->firstMaterial(); };
    ASSERT_TRUE(materialOf(0) && materialOf(1) && materialOf(2));
    EXPECT_EQ(materialOf(0), materialOf(1)) << "a shared material stays shared";
    const auto shownContents = materialOf(0)->diffuse()->contents();
    const auto* shownImage = std::get_if<std::shared_ptr<const ImageData>>(&shownContents);
    ASSERT_TRUE(shownImage && *shownImage);
    EXPECT_EQ((*shownImage)->width, 4);
    EXPECT_EQ((*shownImage)->bytes[0], 10);
    const auto replacedContents = materialOf(2)->diffuse()->contents();
    const auto* replacedImage = std::get_if<std::shared_ptr<const ImageData>>(&replacedContents);
    EXPECT_TRUE(replacedImage && *replacedImage) << "the replaced material is written as its replacement";
    ASSERT_TRUE(children[3]->light());
    EXPECT_EQ(children[3]->light()->intensity, 800);
}

}  // namespace
}  // namespace pivora
