// Size classes as the template catalogue lists them.
#include "model/scene/SceneSizeClass.h"

#include <gtest/gtest.h>

#include "model/materials/MaterialContents.h"
#include "platform/foundation/Codable.h"

namespace pivora {
namespace {

TEST(SceneSizeClass, DecodesCatalogueRecordsAndRefusesUnknownKinds) {
    const auto homeview = fromJSON<SceneSizeClass>(nlohmann::json::parse(R"({"name":"HomeView","priority":3,"id":"hv","x":1})"));
    EXPECT_EQ(homeview.size, SceneSizeClass::SizeClass::homeview);
    EXPECT_EQ(homeview.priority, 3);
    EXPECT_EQ(homeview.id, "hv");

    for (const char* name : {"phone", "Pho ne", ""}) {
        nlohmann::json record{{"name", name}, {"priority", 1}, {"id", "x"}};
        try {
            fromJSON<SceneSizeClass>(record);
            ADD_FAILURE() << name;
        } catch (const SceneSizeClassDecodeError& error) {
            EXPECT_EQ(error.kind(), SceneSizeClass::DecodeError::cantDecodeSize);
        }
    }
    struct Case {
        const char* json;
        DecodingError::Kind kind;
    } failures[] = {
        {R"({"name":"Phone","priority":1})", DecodingError::Kind::keyNotFound},
        {R"({"name":"Phone","priority":"1","id":"x"})", DecodingError::Kind::typeMismatch},
    };
    for (const auto& c : failures) {
        try {
            fromJSON<SceneSizeClass>(nlohmann::json::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
        }
    }
    // On its own a size class is its raw value.
    EXPECT_EQ(fromJSON<SceneSizeClass::SizeClass>(nlohmann::json("Multi")), SceneSizeClass::SizeClass::multi);
    EXPECT_THROW(fromJSON<SceneSizeClass::SizeClass>(nlohmann::json("multi")), DecodingError);
}

TEST(SceneSizeClass, ListsKindsInOrderAndComparesAllFields) {
    std::vector<std::string> raw;
    for (auto size : SceneSizeClass::allCases()) raw.push_back(SceneSizeClass::rawValue(size));
    EXPECT_EQ(raw, (std::vector<std::string>{"Phone", "Tablet", "Laptop", "Monitor", "Desktop", "HomeView", "Multi"}));
    const SceneSizeClass a{"id", SceneSizeClass::SizeClass::phone, 1};
    SceneSizeClass b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<SceneSizeClass>{}(a), std::hash<SceneSizeClass>{}(b));
    b.priority = 2;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<SceneSizeClass>{}(a), std::hash<SceneSizeClass>{}(b));
}

TEST(SceneBackground, OnlyTransparentColoursAndTheTransparentKindAreTransparent) {
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::color;
    contents.colorSettings.color = Color::srgb(1, 0, 0, 0.5);
    EXPECT_TRUE(contents.isTransparent());
    contents.colorSettings.color = Color::srgb(1, 0, 0);
    EXPECT_FALSE(contents.isTransparent());
    contents.contentType = MaterialContents::ContentType::linear;
    contents.gradientSettings.start = Color::srgb(0, 0, 0, 0);
    EXPECT_FALSE(contents.isTransparent());
    contents.contentType = MaterialContents::ContentType::transparent;
    EXPECT_TRUE(contents.isTransparent());
}

}  // namespace
}  // namespace pivora
