// Stored scene images are encoded once per image: unchanged images keep their bytes across saves.
#include "platform/scenegraph/SceneImageArchiveCache.h"

#include <gtest/gtest.h>

#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"
#include "platform/scenegraph/Shapes.h"

namespace pivora {
namespace {

std::shared_ptr<const ImageData> pixel(uint8_t red) { return ImageData::rgba8(1, 1, {red, 0, 0, 255}); }
SceneImageArchiveCache::EncodedBytes bytes(size_t count) {
    return std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(count, 7));
}

class RememberedEncodings : public ::testing::Test {
protected:
    void SetUp() override { SceneImageArchiveCache::forgetEncodings(); }
    void TearDown() override {
        SceneImageArchiveCache::setRememberedByteLimit(SceneImageArchiveCache::defaultRememberedByteLimit);
        SceneImageArchiveCache::forgetEncodings();
    }
};

TEST_F(RememberedEncodings, FollowTheirImagesWithinTheLimit) {
    SceneImageArchiveCache::setRememberedByteLimit(10);
    auto a = pixel(1), b = pixel(1);  // same pixels, two identities
    SceneImageArchiveCache::rememberEncoding(a, bytes(4));
    SceneImageArchiveCache::rememberEncoding(b, bytes(4));
    EXPECT_EQ(SceneImageArchiveCache::rememberedBytes(), 8u);
    // Over the limit the least recently used goes.
    EXPECT_TRUE(SceneImageArchiveCache::rememberedEncoding(a));
    auto c = pixel(3);
    SceneImageArchiveCache::rememberEncoding(c, bytes(4));
    EXPECT_FALSE(SceneImageArchiveCache::rememberedEncoding(b));
    EXPECT_TRUE(SceneImageArchiveCache::rememberedEncoding(a));
    // An image that died leaves at the next trim; bytes larger than the limit are not kept.
    c.reset();
    auto d = pixel(4);
    SceneImageArchiveCache::rememberEncoding(d, bytes(11));
    EXPECT_FALSE(SceneImageArchiveCache::rememberedEncoding(d));
    SceneImageArchiveCache::rememberEncoding(d, bytes(1));
    EXPECT_EQ(SceneImageArchiveCache::rememberedCount(), 2u);  // a and d
}

TEST_F(RememberedEncodings, SavingAgainReusesTheStoredBytesOfReadAndWrittenImages) {
    auto scene = Scene::make();
    auto material = Material::make();
    material->diffuse()->setContents(ImageData::rgba8(2, 1, {10, 20, 30, 255, 40, 50, 60, 255}));
    auto box = BoxGeometry::make();
    box->setMaterials({material});
    scene->rootNode()->addChildNode(Node::make(box, "box"));
    const auto first = archiveScene(scene);
    ASSERT_EQ(SceneImageArchiveCache::rememberedCount(), 1u);
    const auto known = SceneImageArchiveCache::rememberedEncoding(
        std::get<std::shared_ptr<const ImageData>>(material->diffuse()->contents()));
    ASSERT_TRUE(known);
    EXPECT_EQ(archiveScene(scene), first);
    EXPECT_EQ(SceneImageArchiveCache::rememberedEncoding(
                  std::get<std::shared_ptr<const ImageData>>(material->diffuse()->contents())),
              known);  // the same bytes, not a new encoding

    // A reopened scene's image is known by the bytes it was read from.
    SceneImageArchiveCache::forgetEncodings();
    auto reopened = unarchiveScene(first);
    EXPECT_EQ(SceneImageArchiveCache::rememberedCount(), 1u);
    EXPECT_EQ(archiveScene(reopened), first);
    EXPECT_EQ(SceneImageArchiveCache::rememberedCount(), 1u);
}

}  // namespace
}  // namespace pivora
