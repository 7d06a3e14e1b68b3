// File facts shown to users and the flat form of matrices.
#include "scene/assembly/FileAttributes.h"

#include <filesystem>
#include <fstream>

#include <QTemporaryDir>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace pivora {
namespace {

TEST(FileAttributes, SizesDatesAndDescriptions) {
    QTemporaryDir dir;
    const std::string empty = dir.filePath("empty").toStdString();
    std::ofstream(empty).close();
    EXPECT_EQ(fileSizeAtURL(empty), "0 bytes");
    const std::string missing = dir.filePath("missing").toStdString();
    EXPECT_FALSE(fileSizeAtURL(missing));
    EXPECT_FALSE(fileModificationDate(missing));
    EXPECT_FALSE(relativeModificationDescription(missing));

    const auto date = fileModificationDate(empty);
    ASSERT_TRUE(date);
    EXPECT_EQ(relativeModificationDescription(empty, *date + std::chrono::minutes(5)), "5 minutes ago");
    EXPECT_EQ(relativeModificationDescription(empty, *date - std::chrono::hours(49)), "in 2 days");
    EXPECT_EQ(relativeModificationDescription(empty, *date), "now");
}

TEST(FileAttributes, MatricesRoundTripThroughFlatValues) {
    EXPECT_EQ(flatValues(glm::mat4(1.0f)), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), {1, 2, 3}), 0.7f, glm::vec3(0, 1, 0));
    auto values = flatValues(m);
    EXPECT_EQ(values[12], 1);
    EXPECT_EQ(values[14], 3);
    values.push_back(99);  // extra values are ignored
    EXPECT_EQ(matrixFromFlatValues(values), m);
}

}  // namespace
}  // namespace pivora
