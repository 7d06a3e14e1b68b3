#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "HandMadeArchive.h"

namespace pivora {
namespace {

// A coded class that stores whatever it is given under one key per entry, so that tests can put any
// value through a real object's keyed container.
class Box : public KeyedCodable {
public:
    std::vector<std::pair<std::string, ArchiveValue>> objects;
    std::map<std::string, ArchiveValue> decoded;
    std::vector<std::string> decodedKeys;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        for (const auto& [key, value] : objects) coder.encodeObject(value, key);
    }
    void initWithCoder(KeyedUnarchiver& coder) override;
};

// A tree node whose parent is a back reference (a cycle through the archive).
class Node : public KeyedCodable {
public:
    std::string name;
    std::weak_ptr<Node> parent;
    std::vector<std::shared_ptr<Node>> children;
    std::shared_ptr<Node> conditionalPeer;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeObject(name, "name");
        coder.encodeObject(parent.lock(), "parent");
        std::vector<ArchiveValue> list(children.begin(), children.end());
        coder.encodeObject(ArchiveValue::array(list), "children");
        coder.encodeConditionalObject(conditionalPeer, "peer");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeString("name").value_or("");
        parent = coder.decodeObjectOfClass<Node>("parent");
        if (const ArchiveValue listValue = coder.decodeObjectOfClasses<Node>("children"); const auto* list = listValue.asArray())
            for (const auto& item : *list)
                if (auto child = item.asObjectOf<Node>()) children.push_back(child);
        conditionalPeer = coder.decodeObjectOfClass<Node>("peer");
    }
};

// Scalars through every typed call.
class Scalars : public KeyedCodable {
public:
    int i = 0;
    int32_t i32 = 0;
    int64_t integer = 0, i64 = 0;
    bool flag = false;
    float f = 0;
    double d = 0;
    std::vector<uint8_t> bytes;
    bool nullBytes = false;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeInt(i, "int");
        coder.encodeInt32(i32, "int32");
        coder.encodeInteger(integer, "integer");
        coder.encodeInt64(i64, "int64");
        coder.encodeBool(flag, "bool");
        coder.encodeFloat(f, "float");
        coder.encodeDouble(d, "double");
        if (nullBytes) coder.encodeBytes(nullptr, 5, "bytes");
        else coder.encodeBytes(bytes, "bytes");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        i = coder.decodeInt("int");
        i32 = coder.decodeInt32("int32");
        integer = coder.decodeInteger("integer");
        i64 = coder.decodeInt64("int64");
        flag = coder.decodeBool("bool");
        f = coder.decodeFloat("float");
        d = coder.decodeDouble("double");
        bytes = coder.decodeBytes("bytes");
    }
};

void registerTestClasses() {
    auto& registry = ArchiveClassRegistry::shared();
    registry.registerClass<Box>("Pivora.TestBox");
    registry.registerClass<Node>("Pivora.TestNode", {"Pivora.OldTestNode", "TestNodeV1"});
    registry.registerClass<Scalars>("Pivora.TestScalars");
}

// A box holds any value, boxes and nodes included.
void Box::initWithCoder(KeyedUnarchiver& coder) {
    decodedKeys = coder.allKeys();
    for (const auto& key : decodedKeys) decoded[key] = coder.decodeObjectOfClasses<Box, Node>(key);
}

std::shared_ptr<Box> roundTripBox(std::vector<std::pair<std::string, ArchiveValue>> objects) {
    auto box = std::make_shared<Box>();
    box->objects = std::move(objects);
    auto data = KeyedArchiver::archivedDataWithRootObject(box);
    return KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Box>(data);
}

class KeyedArchive : public ::testing::Test {
protected:
    void SetUp() override { registerTestClasses(); }
};

TEST_F(KeyedArchive, EveryValueKindRoundTrips) {
    std::array<uint8_t, 16> uuidBytes{};
    for (int i = 0; i < 16; ++i) uuidBytes[i] = static_cast<uint8_t>(i * 17);
    Color profiled = Color::srgb(0.25, 0.5, 1.25, 0.75);
    profiled.iccProfile = std::string("\0ICC\xff", 5);
    profiled.extendedRange = true;

    const std::vector<std::pair<std::string, ArchiveValue>> cases = {
        {"string", "plain"},
        {"unicode", "Studio shot — “α” 🎬"},
        {"empty string", ""},
        {"mutable string", ArchiveValue::mutableString("grows")},
        {"true", ArchiveValue::boolean(true)},
        {"false", ArchiveValue::boolean(false)},
        {"integer", ArchiveValue::integer(-7)},
        {"int64 min", ArchiveValue::integer(std::numeric_limits<int64_t>::min())},
        {"int64 max", ArchiveValue::integer(std::numeric_limits<int64_t>::max())},
        {"real", ArchiveValue::real(0.1)},
        {"negative zero", ArchiveValue::real(-0.0)},
        {"data", std::vector<uint8_t>{0, 1, 254, 255}},
        {"empty data", std::vector<uint8_t>{}},
        {"mutable data", ArchiveValue::mutableData({9, 8, 7})},
        {"null object", ArchiveValue::null()},
        {"array", ArchiveValue::array({"a", ArchiveValue::integer(2), ArchiveValue::null()})},
        {"mutable array", ArchiveValue::array({"a"}, true)},
        {"nested array", ArchiveValue::array({ArchiveValue::array({ArchiveValue::arrayOfReals({1.5, 2.5})})})},
        {"set", ArchiveValue::set({"x", "y"})},
        {"mutable set", ArchiveValue::set({}, true)},
        {"dictionary", ArchiveValue::stringDictionary({{"width", ArchiveValue::integer(1920)},
                                                       {"list", ArchiveValue::arrayOfReals({0.5})}})},
        {"number keys", ArchiveValue::dictionary({{ArchiveValue::integer(0), "first"},
                                                  {ArchiveValue::integer(1), "second"}}, true)},
        {"date", Date{788918400.5}},
        {"uuid", Uuid(uuidBytes)},
        {"url", ArchivedUrl{"file:///tmp/clip.mov", std::nullopt}},
        {"relative url", ArchivedUrl{"clip.mov", "file:///tmp/"}},
        {"colour", Color::srgb(0.1, 0.2, 0.3)},
        {"colour with profile", profiled},
        {"3-vector", ArchivedVector{{1.0, -2.5, 1e300}}},
        {"4-vector", ArchivedVector{{0, 0, 0, 1}}},
        {"image", ArchivedImage{{0x89, 'P', 'N', 'G'}}},
        {"$dollar key", "escaped"},
        {"mmd.dotted.key", "dotted"},
    };
    auto box = roundTripBox(cases);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->decodedKeys.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [key, value] = cases[i];
        EXPECT_EQ(box->decodedKeys[i], key) << "keys keep their order";
        ASSERT_TRUE(box->decoded.count(key)) << key;
        EXPECT_EQ(box->decoded[key], value) << key << " decoded as " << archiveClassNameOf(box->decoded[key]);
    }
    EXPECT_TRUE(std::signbit(*box->decoded["negative zero"].asDouble()));
}

TEST_F(KeyedArchive, NothingAndAbsentKeysAreDistinguished) {
    auto box = roundTripBox({{"none", ArchiveValue()}});
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->decodedKeys, std::vector<std::string>{"none"});
    EXPECT_TRUE(box->decoded["none"].isNone());

    // Through a fresh unarchiver, at the top level, the key is present but holds no object.
    KeyedArchiver archiver;
    archiver.encodeObject(ArchiveValue(), "none");
    archiver.encodeDouble(2.5, "number");
    KeyedUnarchiver unarchiver(archiver.finishEncoding());
    EXPECT_TRUE(unarchiver.containsValueForKey("none"));
    EXPECT_TRUE(unarchiver.decodeObject("none").isNone());
    EXPECT_FALSE(unarchiver.containsValueForKey("absent"));
    EXPECT_TRUE(unarchiver.decodeObject("absent").isNone());
    EXPECT_EQ(unarchiver.decodeDouble("absent"), 0);
    EXPECT_EQ(unarchiver.decodeNumber("number"), 2.5);
    EXPECT_EQ(unarchiver.decodeString("number"), std::nullopt) << "a number is no string";
}

TEST_F(KeyedArchive, ScalarsOfEveryWidthRoundTrip) {
    auto s = std::make_shared<Scalars>();
    s->i = std::numeric_limits<int>::min();
    s->i32 = std::numeric_limits<int32_t>::max();
    s->integer = -1;
    s->i64 = std::numeric_limits<int64_t>::min();
    s->flag = true;
    s->f = 0.1f;
    s->d = std::nextafter(1.0, 2.0);
    s->bytes = {0, 0, 1};
    auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Scalars>(KeyedArchiver::archivedDataWithRootObject(s));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->i, s->i);
    EXPECT_EQ(back->i32, s->i32);
    EXPECT_EQ(back->integer, -1);
    EXPECT_EQ(back->i64, s->i64);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->f, 0.1f);
    EXPECT_EQ(back->d, s->d);
    EXPECT_EQ(back->bytes, s->bytes);

    // No pointer writes an empty byte string.
    s->nullBytes = true;
    back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Scalars>(KeyedArchiver::archivedDataWithRootObject(s));
    EXPECT_TRUE(back->bytes.empty());
}

TEST_F(KeyedArchive, NarrowReadsOfWideValuesSaturateAndWrongKindsReadAsDefaults) {
    KeyedArchiver archiver;
    archiver.encodeInt64(int64_t{1} << 40, "big");
    archiver.encodeInt64(-(int64_t{1} << 40), "small");
    archiver.encodeDouble(2.75, "real");
    archiver.encodeObject("text", "text");
    archiver.encodeBool(true, "flag");
    KeyedUnarchiver u(archiver.finishEncoding());
    EXPECT_EQ(u.decodeInt32("big"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(u.decodeInt("small"), std::numeric_limits<int>::min());
    EXPECT_EQ(u.decodeInteger("real"), 2);
    EXPECT_EQ(u.decodeDouble("big"), std::ldexp(1.0, 40));
    EXPECT_EQ(u.decodeInteger("flag"), 1);
    EXPECT_EQ(u.decodeInteger("text"), 0);
    EXPECT_FALSE(u.decodeBool("text"));
    EXPECT_TRUE(u.decodeBytes("text").empty());
}

TEST_F(KeyedArchive, SharedObjectIsWrittenOnceAndDecodesToOneObject) {
    auto shared = std::make_shared<Node>();
    shared->name = "shared";
    auto list = ArchiveValue::array({"a", "b"});
    auto data = KeyedArchiver::archivedDataWithRootObject(
        ArchiveValue::array({shared, shared, list, list, ArchiveValue::array({shared})}));

    // Written once: the name appears a single time in the whole archive.
    std::string text(data.begin(), data.end());
    EXPECT_EQ(text.find("shared"), text.rfind("shared"));

    ArchiveValue root = KeyedUnarchiver::unarchiveTopLevelObjectOfClasses<Node>(data);
    const auto* items = root.asArray();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 5u);
    auto first = (*items)[0].asObjectOf<Node>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "shared");
    EXPECT_EQ((*items)[1].asObjectOf<Node>(), first);
    EXPECT_EQ((*(*items)[4].asArray())[0].asObjectOf<Node>(), first);
    EXPECT_EQ((*items)[2].identity(), (*items)[3].identity()) << "a shared container stays shared";
}

TEST_F(KeyedArchive, CycleBackToTheRootDecodesToTheRootItself) {
    auto root = std::make_shared<Node>();
    root->name = "root";
    for (const char* name : {"left", "right"}) {
        auto child = std::make_shared<Node>();
        child->name = name;
        child->parent = root;
        root->children.push_back(child);
    }
    auto grandchild = std::make_shared<Node>();
    grandchild->name = "leaf";
    grandchild->parent = root->children[0];
    root->children[0]->children.push_back(grandchild);

    auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Node>(KeyedArchiver::archivedDataWithRootObject(root));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->children.size(), 2u);
    EXPECT_EQ(back->children[0]->parent.lock(), back);
    EXPECT_EQ(back->children[1]->parent.lock(), back);
    ASSERT_EQ(back->children[0]->children.size(), 1u);
    EXPECT_EQ(back->children[0]->children[0]->name, "leaf");
    EXPECT_EQ(back->children[0]->children[0]->parent.lock(), back->children[0]);
}

TEST_F(KeyedArchive, ConditionalObjectsAreKeptOnlyWhenWrittenElsewhere) {
    auto root = std::make_shared<Node>();
    auto a = std::make_shared<Node>();
    auto b = std::make_shared<Node>();
    auto outsider = std::make_shared<Node>();
    a->name = "a";
    b->name = "b";
    outsider->name = "outsider";
    // a refers conditionally to b, which is written after a; b refers to one that is never written.
    a->conditionalPeer = b;
    b->conditionalPeer = outsider;
    root->children = {a, b};
    root->conditionalPeer = a;  // written before, also conditionally

    auto data = KeyedArchiver::archivedDataWithRootObject(root);
    std::string text(data.begin(), data.end());
    EXPECT_EQ(text.find("outsider"), std::string::npos);
    auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Node>(data);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->children.size(), 2u);
    EXPECT_EQ(back->conditionalPeer, back->children[0]);
    EXPECT_EQ(back->children[0]->conditionalPeer, back->children[1]);
    EXPECT_EQ(back->children[1]->conditionalPeer, nullptr);
}

TEST_F(KeyedArchive, ReferencesBeyondTwoHundredFiftyFiveObjectsUseWideUids) {
    std::vector<ArchiveValue> items;
    std::vector<std::shared_ptr<Node>> nodes;
    for (int i = 0; i < 70000; ++i) {
        if (i % 100 == 0) {
            nodes.push_back(std::make_shared<Node>());
            nodes.back()->name = "node " + std::to_string(i);
            items.push_back(nodes.back());
        } else {
            items.push_back("item " + std::to_string(i));
        }
    }
    items.push_back(nodes.front());  // a late reference back to an early object
    auto root = std::make_shared<Node>();
    root->name = "root";
    auto box = std::make_shared<Box>();
    box->objects = {{"items", ArchiveValue::array(items)}, {"last", nodes.back()}, {"string", "item 69999"}};

    auto data = KeyedArchiver::archivedDataWithRootObject(box);
    plist_t plist = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(data.data()), data.size(), &plist);
    ASSERT_NE(plist, nullptr);
    EXPECT_GT(plist_array_get_size(plist_dict_get_item(plist, "$objects")), 65536u) << "UIDs need three or more bytes";
    plist_free(plist);

    auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Box>(data);
    ASSERT_NE(back, nullptr);
    const auto* list = back->decoded["items"].asArray();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), items.size());
    EXPECT_EQ(*(*list)[69999].asString(), "item 69999");
    EXPECT_EQ((*list)[69900].asObjectOf<Node>()->name, "node 69900");
    EXPECT_EQ((*list)[70000].asObjectOf<Node>(), (*list)[0].asObjectOf<Node>());
    EXPECT_EQ(back->decoded["last"].asObjectOf<Node>(), (*list)[69900].asObjectOf<Node>());
    EXPECT_EQ(back->decoded["string"], ArchiveValue("item 69999"));
}

TEST_F(KeyedArchive, LegacyClassNamesReadAsTodaysClass) {
    // An archive that names the class by each of its older names reads back as a Node.
    for (const char* legacy : {"Pivora.OldTestNode", "TestNodeV1"}) {
        auto node = std::make_shared<Node>();
        node->name = legacy;
        auto data = KeyedArchiver::archivedDataWithRootObject(node);
        std::string text(data.begin(), data.end());
        const std::string today = "Pivora.TestNode";
        auto at = text.find(today);
        ASSERT_NE(at, std::string::npos);
        // Rewrite the class name in a hand-made archive with the legacy name instead.
        plist_t plist = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(data.data()), data.size(), &plist);
        plist_t objects = plist_dict_get_item(plist, "$objects");
        for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
            plist_t entry = plist_array_get_item(objects, i);
            if (plist_get_node_type(entry) != PLIST_DICT) continue;
            if (plist_t name = plist_dict_get_item(entry, "$classname"))
                if (plist_string_val_compare(name, today.c_str()) == 0)
                    plist_dict_set_item(entry, "$classname", plist_new_string(legacy));
        }
        char* bin = nullptr;
        uint32_t length = 0;
        plist_to_bin(plist, &bin, &length);
        plist_free(plist);
        std::vector<uint8_t> legacyData(bin, bin + length);
        plist_to_bin_free(bin);

        auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Node>(legacyData);
        ASSERT_NE(back, nullptr) << legacy;
        EXPECT_EQ(back->name, legacy);
    }
    auto info = ArchiveClassRegistry::shared().infoForClassName("TestNodeV1");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->className, "Pivora.TestNode");
    EXPECT_EQ(info->classes, (std::vector<std::string>{"Pivora.TestNode", "NSObject"}));
}

TEST_F(KeyedArchive, ColoursInThePlatformsKeyedFormsRead) {
    struct Case {
        const char* name;
        int space;
        const char* key;
        std::string text;
        std::optional<Color> expected;
    };
    const std::vector<Case> cases = {
        {"device RGB, opaque", 2, "NSRGB", std::string("1 0 0\0", 6), Color::srgb(1, 0, 0)},
        {"calibrated RGB with alpha", 1, "NSRGB", std::string("0.5 0.25 0.125 0.75\0", 20), Color::srgb(0.5, 0.25, 0.125, 0.75)},
        {"without the NUL", 1, "NSRGB", "0 1 0", Color::srgb(0, 1, 0)},
        {"calibrated white", 3, "NSWhite", std::string("0.5\0", 4), Color::white(0.5)},
        {"device white with alpha", 4, "NSWhite", "1 0.5", Color::white(1, 0.5)},
        {"catalogue colour", 6, "NSColorName", "controlColor", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = handMade([&](plist_t o) {
            plist_t colour = objectWithClass(2);
            plist_dict_set_item(colour, "NSColorSpace", plist_new_uint(c.space));
            plist_dict_set_item(colour, c.key, plist_new_data(c.text.data(), c.text.size()));
            plist_array_append_item(o, colour);
            plist_array_append_item(o, classEntry("NSColor"));
        });
        ArchiveValue value = KeyedUnarchiver::unarchiveTopLevelObject(bytes);
        if (c.expected) {
            ASSERT_NE(value.asColor(), nullptr);
            EXPECT_EQ(*value.asColor(), *c.expected);
        } else {
            EXPECT_TRUE(value.isNone());
        }
    }
}

TEST_F(KeyedArchive, TextWithANulInsideIsRefusedRatherThanCut) {
    EXPECT_THROW(KeyedArchiver::archivedDataWithRootObject(std::string("cut\0here", 8)), Error);
}

TEST_F(KeyedArchive, EncodingAnUnregisteredClassIsAnError) {
    class Unregistered : public KeyedCodable {
        void encodeWithCoder(KeyedArchiveEncoder&) override {}
        void initWithCoder(KeyedUnarchiver&) override {}
    };
    EXPECT_THROW(KeyedArchiver::archivedDataWithRootObject(std::make_shared<Unregistered>()), Error);
}

TEST_F(KeyedArchive, WritingTooDeepAGraphIsAnError) {
    auto head = std::make_shared<Node>();
    auto tail = head;
    for (int i = 0; i < KeyedArchiver::maxNestingDepth + 10; ++i) {
        auto next = std::make_shared<Node>();
        tail->children.push_back(next);
        tail = next;
    }
    EXPECT_THROW(KeyedArchiver::archivedDataWithRootObject(head), Error);
}

}  // namespace
}  // namespace pivora
