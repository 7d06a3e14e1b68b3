#include "platform/foundation/Codable.h"

#include <gtest/gtest.h>

#include <variant>

using namespace pivora;
using nlohmann::json;

namespace {

struct Section {
    double lower = 0;
    double upper = 1;

    void encode(Encoder& encoder) const {
        auto c = encoder.keyed();
        c.encode("lower", lower);
        c.encode("upper", upper);
    }
    static Section decode(const Decoder& decoder) {
        auto c = decoder.keyed();
        Section s{c.decode<double>("lower"), c.decode<double>("upper")};
        if (!(s.lower < s.upper)) throw c.dataCorruptedError("upper", "Invalid retime section");
        return s;
    }
    friend bool operator==(const Section&, const Section&) = default;
};

enum class Kind { video, image };
constexpr std::pair<Kind, const char*> kKindNames[] = {{Kind::video, "video"}, {Kind::image, "image"}};

// An enum with payloads: none, a colour name (unnamed payload) or a gradient (named payload).
struct Fill {
    struct None {};
    struct Named { std::string name; };
    struct Gradient { double angle; };
    std::variant<None, Named, Gradient> value;
};

void encodeValue(Encoder& e, const Fill& f) {
    if (std::holds_alternative<Fill::None>(f.value)) encodeEnumCase(e, "none");
    else if (auto* n = std::get_if<Fill::Named>(&f.value)) encodeEnumCase(e, "named").encode("_0", n->name);
    else encodeEnumCase(e, "gradient").encode("angle", std::get<Fill::Gradient>(f.value).angle);
}
Fill decodeValue(const Decoder& d, CodingTag<Fill>) {
    auto [name, payload] = decodeEnumCase(d);
    if (name == "none") return Fill{Fill::None{}};
    if (name == "named") return Fill{Fill::Named{payload.decode<std::string>("_0")}};
    if (name == "gradient") return Fill{Fill::Gradient{payload.decode<double>("angle")}};
    throw d.dataCorruptedError("Unknown fill \"" + name + "\".");
}

struct Item {
    Uuid id;
    std::string title;
    std::optional<int> count;
    Date created;
    std::vector<uint8_t> bytes;
    Kind kind = Kind::video;
    std::vector<Section> sections;
    std::map<std::string, std::vector<int>> byDevice;
    std::map<Uuid, int> byId;
    Fill fill;

    void encode(Encoder& encoder) const {
        auto c = encoder.keyed();
        c.encode("id", id);
        c.encode("title", title);
        c.encodeIfPresent("count", count);
        c.encode("created", created);
        c.encode("bytes", bytes);
        Encoder kindEncoder = c.valueEncoder("kind");
        encodeRawValue(kindEncoder, kind, kKindNames);
        c.encode("sections", sections);
        c.encode("byDevice", byDevice);
        c.encode("byId", byId);
        c.encode("fill", fill);
    }
    static Item decode(const Decoder& decoder) {
        auto c = decoder.keyed();
        Item i;
        i.id = c.decode<Uuid>("id");
        i.title = c.decode<std::string>("title");
        i.count = c.decodeIfPresent<int>("count");
        i.created = c.decode<Date>("created");
        i.bytes = c.decode<std::vector<uint8_t>>("bytes");
        i.kind = decodeRawValue(c.valueDecoder("kind"), kKindNames, "Kind");
        i.sections = c.decode<std::vector<Section>>("sections");
        i.byDevice = c.decode<std::map<std::string, std::vector<int>>>("byDevice");
        i.byId = c.decode<std::map<Uuid, int>>("byId");
        i.fill = c.decode<Fill>("fill");
        return i;
    }
};

}  // namespace

TEST(Codable, RoundTripFollowsThePlatformConventions) {
    Item item;
    item.id = *Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    item.title = "Intro";
    item.created = Date{86400.5};
    item.bytes = {'h', 'i', 0};
    item.kind = Kind::image;
    item.sections = {{0, 0.5}, {0.5, 1}};
    item.byDevice = {{"device-1", {1, 2}}};
    item.byId = {{item.id, 4}};
    item.fill = Fill{Fill::Named{"red"}};

    const json j = toJSON(item);
    EXPECT_FALSE(j.contains("count"));  // absent optional omitted
    EXPECT_EQ(j["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(j["created"], 86400.5);
    EXPECT_EQ(j["bytes"], "aGkA");
    EXPECT_EQ(j["kind"], "image");
    EXPECT_EQ(j["byDevice"], json({{"device-1", {1, 2}}}));
    EXPECT_EQ(j["byId"], json::parse(R"(["E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 4])"));
    EXPECT_EQ(j["fill"], json::parse(R"({"named": {"_0": "red"}})"));
    EXPECT_EQ(toJSON(Fill{Fill::None{}}), json::parse(R"({"none": {}})"));

    json withNull = j;
    withNull["count"] = nullptr;  // null reads as absent
    const Item back = fromJSON<Item>(withNull);
    EXPECT_EQ(back.id, item.id);
    EXPECT_FALSE(back.count.has_value());
    EXPECT_EQ(back.created, item.created);
    EXPECT_EQ(back.bytes, item.bytes);
    EXPECT_EQ(back.kind, Kind::image);
    EXPECT_EQ(back.sections, item.sections);
    EXPECT_EQ(back.byDevice, item.byDevice);
    EXPECT_EQ(back.byId, item.byId);
    EXPECT_EQ(std::get<Fill::Named>(back.fill.value).name, "red");

    withNull["count"] = 3;
    EXPECT_EQ(decodeJSON<Item>(withNull.dump()).count, 3);
}

TEST(Codable, DecodingErrorsCarryKindPathAndSentences) {
    const json good = toJSON(Item{});
    struct Case {
        const char* name;
        std::function<void(json&)> damage;
        DecodingError::Kind kind;
        CodingPath path;
        std::string debugDescription;
    };
    const Case cases[] = {
        {"missing key", [](json& j) { j.erase("title"); }, DecodingError::Kind::keyNotFound, {},
         "No value associated with key \"title\"."},
        {"null required", [](json& j) { j["title"] = nullptr; }, DecodingError::Kind::valueNotFound, {"title"},
         "Expected String value but found null instead."},
        {"wrong type", [](json& j) { j["title"] = 5; }, DecodingError::Kind::typeMismatch, {"title"},
         "Expected to decode String but found number instead."},
        {"nested wrong type", [](json& j) { j["sections"] = json::parse(R"([{"lower":0,"upper":1},{"lower":"a","upper":1}])"); },
         DecodingError::Kind::typeMismatch, {"sections", "Index 1", "lower"},
         "Expected to decode Double but found a string instead."},
        {"nested missing key", [](json& j) { j["sections"] = json::parse(R"([{"lower":0}])"); },
         DecodingError::Kind::keyNotFound, {"sections", "Index 0"},
         "No value associated with key \"upper\"."},
        {"object expected", [](json& j) { j["sections"] = json::parse("[3]"); }, DecodingError::Kind::typeMismatch,
         {"sections", "Index 0"}, "Expected to decode Dictionary<String, Any> but found number instead."},
        {"own invariant", [](json& j) { j["sections"] = json::parse(R"([{"lower":0.8,"upper":0.2}])"); },
         DecodingError::Kind::dataCorrupted, {"sections", "Index 0", "upper"}, "Invalid retime section"},
        {"fraction for int", [](json& j) { j["count"] = 1.5; }, DecodingError::Kind::dataCorrupted, {"count"},
         "Parsed JSON number <1.5> does not fit in Int."},
        {"bad uuid", [](json& j) { j["id"] = "nope"; }, DecodingError::Kind::dataCorrupted, {"id"},
         "Attempted to decode UUID from invalid UUID string."},
        {"bad base64", [](json& j) { j["bytes"] = "%%%"; }, DecodingError::Kind::dataCorrupted, {"bytes"},
         "Encountered Data is not valid Base64."},
        {"unknown raw value", [](json& j) { j["kind"] = "audio"; }, DecodingError::Kind::dataCorrupted, {"kind"},
         "Cannot initialize Kind from invalid String value audio"},
        {"enum with two keys", [](json& j) { j["fill"] = json::parse(R"({"none":{},"named":{"_0":"x"}})"); },
         DecodingError::Kind::typeMismatch, {"fill"}, "Invalid number of keys found, expected one."},
        {"odd key-value array", [](json& j) { j["byId"] = json::array({"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}); },
         DecodingError::Kind::dataCorrupted, {"byId"},
         "Expected collection of key-value pairs; encountered odd-length array instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json damaged = good;
        c.damage(damaged);
        try {
            fromJSON<Item>(damaged);
            ADD_FAILURE() << "decoded without error";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.codingPath(), c.path);
            EXPECT_EQ(e.debugDescription(), c.debugDescription);
            const bool isMissing = c.kind == DecodingError::Kind::keyNotFound || c.kind == DecodingError::Kind::valueNotFound;
            EXPECT_EQ(std::string(e.what()), isMissing ? "The data couldn\u2019t be read because it is missing."
                                                       : "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
        }
    }
}

TEST(Codable, InvalidJSONAndIntegerRanges) {
    try {
        decodeJSON<Item>("{ not json");
        ADD_FAILURE();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.debugDescription(), "The given data was not valid JSON.");
        EXPECT_TRUE(e.codingPath().empty());
    }
    EXPECT_EQ(fromJSON<int>(json(3.0)), 3);
    EXPECT_EQ(fromJSON<uint8_t>(json(255)), 255);
    EXPECT_THROW(fromJSON<uint8_t>(json(256)), DecodingError);
    EXPECT_THROW(fromJSON<uint32_t>(json(-1)), DecodingError);
    EXPECT_THROW(fromJSON<bool>(json(1)), DecodingError);
    EXPECT_EQ(fromJSON<std::optional<int>>(json(nullptr)), std::nullopt);
    EXPECT_EQ(fromJSON<std::vector<std::optional<int>>>(json::parse("[1,null]")),
              (std::vector<std::optional<int>>{1, std::nullopt}));
    const std::map<int, std::string> intKeyed{{2, "b"}};
    EXPECT_EQ((fromJSON<std::map<int, std::string>>(json::parse(R"({"2":"b"})"))), intKeyed);
    EXPECT_EQ(toJSON(intKeyed), json::parse(R"({"2":"b"})"));
}

TEST(Codable, NonFiniteNumbersCannotBeEncoded) {
    try {
        toJSON(std::vector<Section>{{0, 1}, {std::nan(""), 1}});
        ADD_FAILURE();
    } catch (const EncodingError& e) {
        EXPECT_EQ(e.kind(), EncodingError::Kind::invalidValue);
        EXPECT_EQ(e.codingPath(), (CodingPath{"Index 1", "lower"}));
        EXPECT_EQ(e.debugDescription(), "Unable to encode Double.nan directly in JSON.");
        EXPECT_EQ(std::string(e.what()), "The data couldn\u2019t be written because it isn\u2019t in the correct format.");
    }
}

TEST(Codable, UnkeyedAndNestedContainersKeepTheirPaths) {
    json root;
    Encoder e(root);
    auto outer = e.keyed();
    auto list = outer.nestedUnkeyed("list");
    auto first = list.nestedKeyed();
    auto second = list.nestedKeyed();  // appending must not strand the first container
    first.encode("a", 1);
    second.encode("b", 2);
    list.encode(std::string("tail"));
    EXPECT_EQ(root, json::parse(R"({"list":[{"a":1},{"b":2},"tail"]})"));

    Decoder d(root);
    auto items = d.keyed().nestedUnkeyed("list");
    EXPECT_EQ(items.count(), 3u);
    EXPECT_EQ(items.nestedKeyed().codingPath(), (CodingPath{"list", "Index 0"}));
    items.nestedKeyed();
    EXPECT_EQ(items.decode<std::string>(), "tail");
    EXPECT_TRUE(items.isAtEnd());
    try {
        items.decode<int>();
        ADD_FAILURE();
    } catch (const DecodingError& err) {
        EXPECT_EQ(err.kind(), DecodingError::Kind::valueNotFound);
        EXPECT_EQ(err.codingPath(), (CodingPath{"list", "Index 3"}));
        EXPECT_EQ(err.debugDescription(), "Unkeyed container is at end.");
    }
    EXPECT_EQ(codingPathString({"list", "Index 3"}), "list.Index 3");
}
