// The transform text of "Copy All" and "Paste All": how it is written, how lenient reading is, and
// the clipboard round trip under the private type and as plain text.
#include "ui/editors/TransformValues.h"

#include "ui/tests/TestApplication.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace pivora {
namespace {

TEST(TransformValuesText, WritesFourLinesAndDropsScaleWhenAbsent) {
    EXPECT_EQ((TransformValues{{0, 1.25, -3}, {0, 90, 0}, 1}.pasteboardText()),
              "pivora-transform-v1\nposition,0,1.25,-3\nrotation-degrees,0,90,0\nscale,1");
    EXPECT_EQ((TransformValues{{0, 0, 0}, {0, 0, 0}, std::nullopt}.pasteboardText()),
              "pivora-transform-v1\nposition,0,0,0\nrotation-degrees,0,0,0");
}

TEST(TransformValuesText, FormatsNumbers) {
    const std::pair<double, const char*> cases[] = {{2, "2"},          {100, "100"},         {1.5, "1.5"},
                                                    {0.1234567, "0.123457"}, {-0.0000004, "0"}, {-0.0, "0"},
                                                    {0.5, "0.5"},      {12.3456789, "12.345679"}, {-7.25, "-7.25"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(TransformValues::formatNumber(value), text) << value;
}

TEST(TransformValuesText, ReadsLabelledAndBareNumbers) {
    using T = TransformValues;
    struct Case {
        const char* text;
        std::optional<T> expected;
    };
    const Case cases[] = {
        {"1 2 3 4 5 6", T{{1, 2, 3}, {4, 5, 6}, std::nullopt}},
        {"1 2 3 4 5 6 7", T{{1, 2, 3}, {4, 5, 6}, 7}},
        {"Position: 1, 2, 3", std::nullopt},
        {"rot 10,20,30\npos 1,2,3", T{{1, 2, 3}, {10, 20, 30}, std::nullopt}},
        {"scale 2\n4 5 6 7 8 9", T{{2, 4, 5}, {6, 7, 8}, 2}},
        {"position 1 2 3\n4 5 6", T{{1, 2, 3}, {4, 5, 6}, std::nullopt}},
        {"pivora-transform-v1\r\nposition,1,2,3\r\nrotation-degrees,4,5,6\r\nscale,0.5", T{{1, 2, 3}, {4, 5, 6}, 0.5}},
        {"1,5", std::nullopt},
        {"x y z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(T::parse(c.text), c.expected);
    }
    const T written{{0.1234567, -4, 1e3}, {45, -90, 180}, 1.75};
    const auto back = T::parse(written.pasteboardText());
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->position[0], 0.123457, 1e-9);
    EXPECT_EQ(back->rotation, written.rotation);
    EXPECT_EQ(back->scale, written.scale);
}

TEST(TransformValuesClipboard, WritesBothTypesAndReadsPlainTextToo) {
    testing::ensureTestApplication();
    auto* clipboard = QGuiApplication::clipboard();
    const TransformValues values{{1, 2, 3}, {0, 90, 0}, 2};
    values.writeToPasteboard();
    const QMimeData* data = clipboard->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(TransformValues::pasteboardType).toStdString(), values.pasteboardText());
    EXPECT_EQ(data->text().toStdString(), values.pasteboardText());
    EXPECT_EQ(TransformValues::fromPasteboard(), values);

    clipboard->setText("9 8 7 6 5 4");
    EXPECT_EQ(TransformValues::fromPasteboard(), (TransformValues{{9, 8, 7}, {6, 5, 4}, std::nullopt}));
    clipboard->clear();
    EXPECT_FALSE(TransformValues::fromPasteboard());
}

}  // namespace
}  // namespace pivora
