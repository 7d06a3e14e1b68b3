#include "ScreenTestSupport.h"

#include "platform/media/DeviceRecorder.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::screentest;

namespace {

// The default screen services, so that a contents switch stops the device's own screencast.
struct ScreencastFixture : ScreenFixture {
    ScreencastFixture() { device->screenServices = std::make_shared<DeviceScreenServices>(); }
    // A screencast whose capture delivered its first picture, as a running one looks.
    std::shared_ptr<ScreencastLayer> mirror() {
        device->prepareForContentType(DeviceContentType::screencast);
        device->currentContentType = DeviceContentType::screencast;
        QImage picture(4, 8, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::green);
        auto layer = std::make_shared<ScreencastLayer>();
        layer->picture = std::make_shared<const QImage>(picture);
        device->deviceRecorderDidDeliverLayer(layer);
        return layer;
    }
};

}  // namespace

TEST(DeviceScreencast, StartingSaysMirroringIsNotAvailableAndChangesNothing) {
    ScreencastFixture f;
    const auto before = f.screen()->diffuse()->contents();
    const auto type = f.device->currentContentType;
    try {
        f.device->startScreencast();
        FAIL() << "mirroring started";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), DeviceRecorder::notAvailableMessage);
    }
    EXPECT_FALSE(f.device->deviceRecorder);
    EXPECT_FALSE(f.device->screencastScreenshotTimer);
    EXPECT_EQ(f.device->currentContentType, type);
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), before));
    EXPECT_FALSE(DeviceRecorder::connectedDeviceName());
}

TEST(DeviceScreencast, ALiveLayerReplacesThePictureUntilTheScreencastStops) {
    ScreencastFixture f;
    const auto original = f.screen()->diffuse()->contents();
    const auto layer = f.mirror();
    ASSERT_TRUE(f.device->metadata().screenSize);
    EXPECT_EQ(layer->frame.size, *f.device->metadata().screenSize);
    ASSERT_TRUE(f.device->diffuseBackup);
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.diffuseImage()->width, 4);

    f.device->stopScreencast();
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), original));
    EXPECT_FALSE(f.device->diffuseBackup);
    // A second stop changes nothing.
    f.device->stopScreencast();
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), original));
}

TEST(DeviceScreencast, SwitchingContentsWhileMirroringRestoresThePictureFirst) {
    ScreencastFixture f;
    f.mirror();
    ASSERT_EQ(f.diffuseImage()->width, 4);
    f.device->setScreenContents(imageContents(makeImage(600, 1300)), false, false, true);
    drainMainQueue();
    EXPECT_FALSE(f.device->diffuseBackup);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::still);
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.diffuseImage()->width, 600);
}

TEST(DeviceScreencast, EachTickTellsTheDocumentItsAppearanceChanged) {
    ScreencastFixture f;
    f.device->screencastTick();
    EXPECT_EQ(f.hub->count("rs.sceneAppearanceChanged"), 1u);
}
