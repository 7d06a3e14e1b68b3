// Reading the shared sample archive (written by an independent property-list writer) and writing it
// back: every key must decode to what the expected JSON says, before and after our own round trip.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "HandMadeArchive.h"

namespace pivora {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SampleRecord;

// Today's name for the class that the sample archive still calls "LegacyChild".
class SampleChild : public KeyedCodable {
public:
    double depth = 0;
    std::optional<std::string> label;
    std::weak_ptr<SampleRecord> parent;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

class SampleRecord : public KeyedCodable {
public:
    ArchiveValue name, tags, size, unique, identifier, created, payload, missing;
    int64_t count = 0, negative = 0, big = 0;
    double ratio = 0;
    bool flag = false, off = true, hasMissing = false;
    std::vector<uint8_t> inlineData;
    std::shared_ptr<SampleChild> child;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeObject(name, "name");
        coder.encodeInteger(count, "count");
        coder.encodeInteger(negative, "negative");
        coder.encodeInt64(big, "big");
        coder.encodeDouble(ratio, "ratio");
        coder.encodeBool(flag, "flag");
        coder.encodeBool(off, "off");
        coder.encodeObject(tags, "tags");
        coder.encodeObject(size, "size");
        coder.encodeObject(unique, "unique");
        coder.encodeObject(identifier, "identifier");
        coder.encodeObject(created, "created");
        coder.encodeObject(payload, "payload");
        coder.encodeObject(child, "child");
        coder.encodeObject(missing, "missing");
        coder.encodeBytes(inlineData, "inlineData");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeObject("name");
        count = coder.decodeInteger("count");
        negative = coder.decodeInteger("negative");
        big = coder.decodeInt64("big");
        ratio = coder.decodeDouble("ratio");
        flag = coder.decodeBool("flag");
        off = coder.decodeBool("off");
        tags = coder.decodeObject("tags");
        size = coder.decodeObject("size");
        unique = coder.decodeObject("unique");
        identifier = coder.decodeObject("identifier");
        created = coder.decodeObject("created");
        payload = coder.decodeObject("payload");
        child = coder.decodeObjectOfClass<SampleChild>("child");
        hasMissing = coder.containsValueForKey("missing");
        missing = coder.decodeObject("missing");
        inlineData = coder.decodeBytes("inlineData");
    }
};

void SampleChild::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeDouble(depth, "scene.custom.depth");
    coder.encodeObject(label, "mmd.label");
    coder.encodeObject(parent.lock(), "parent");
}

void SampleChild::initWithCoder(KeyedUnarchiver& coder) {
    depth = coder.decodeDouble("scene.custom.depth");
    label = coder.decodeString("mmd.label");
    parent = coder.decodeObjectOfClass<SampleRecord>("parent");
}

void registerSampleClasses() {
    auto& registry = ArchiveClassRegistry::shared();
    registry.registerClass<SampleRecord>("SampleRecord");
    registry.registerClass<SampleChild>("Pivora.SampleChild", {"LegacyChild"});
}

std::vector<uint8_t> bytesOf(const nlohmann::json& list) {
    std::vector<uint8_t> bytes;
    for (const auto& b : list) bytes.push_back(b.get<uint8_t>());
    return bytes;
}

// Checks a decoded root against the expected JSON; `root` must stay the decoded object itself.
void expectMatches(const std::shared_ptr<SampleRecord>& root, const nlohmann::json& expected) {
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->name.asString(), nullptr);
    EXPECT_EQ(*root->name.asString(), expected["name"].get<std::string>());
    EXPECT_EQ(root->count, expected["count"].get<int64_t>());
    EXPECT_EQ(root->negative, expected["negative"].get<int64_t>());
    EXPECT_EQ(root->big, expected["big"].get<int64_t>());
    EXPECT_EQ(root->ratio, expected["ratio"].get<double>());
    EXPECT_EQ(root->flag, expected["flag"].get<bool>());
    EXPECT_EQ(root->off, expected["off"].get<bool>());

    const auto* tags = root->tags.asArray();
    ASSERT_NE(tags, nullptr);
    EXPECT_TRUE(root->tags.isMutable());
    ASSERT_EQ(tags->size(), expected["tags"].size());
    for (size_t i = 0; i < tags->size(); ++i) EXPECT_EQ(*(*tags)[i].asString(), expected["tags"][i].get<std::string>());

    const auto* size = root->size.asDictionary();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->entries.size(), 2u);
    for (const char* key : {"width", "height"}) {
        ASSERT_NE(size->valueForKey(key), nullptr) << key;
        EXPECT_EQ(size->valueForKey(key)->asInteger(), expected["size"][key].get<int64_t>());
    }

    const auto* unique = root->unique.asSet();
    ASSERT_NE(unique, nullptr);
    ASSERT_EQ(unique->size(), expected["unique"].size());
    EXPECT_EQ(*(*unique)[0].asString(), expected["unique"][0].get<std::string>());

    ASSERT_NE(root->identifier.asUuid(), nullptr);
    EXPECT_EQ(root->identifier.asUuid()->uuidString(), expected["identifier"].get<std::string>());
    ASSERT_NE(root->created.asDate(), nullptr);
    EXPECT_EQ(root->created.asDate()->timeIntervalSinceReferenceDate,
              expected["created (seconds since 2001-01-01 UTC)"].get<double>());
    ASSERT_NE(root->payload.asData(), nullptr);
    EXPECT_TRUE(root->payload.isMutable());
    EXPECT_EQ(*root->payload.asData(), bytesOf(expected["payload"]));
    EXPECT_EQ(root->inlineData, bytesOf(expected["inlineData"]));

    EXPECT_TRUE(root->hasMissing);
    EXPECT_TRUE(root->missing.isNone());

    ASSERT_NE(root->child, nullptr);
    EXPECT_EQ(root->child->depth, expected["child"]["scene.custom.depth"].get<double>());
    EXPECT_EQ(root->child->label, expected["child"]["mmd.label"].get<std::string>());
    EXPECT_EQ(root->child->parent.lock(), root) << "the child's parent must be the root object itself";
}

class SampleArchive : public ::testing::Test {
protected:
    void SetUp() override {
        registerSampleClasses();
        archive = readFile(std::string(PIVORA_TESTDATA_DIR) + "/keyed-archive/sample.archive");
        std::ifstream in(std::string(PIVORA_TESTDATA_DIR) + "/keyed-archive/sample.expected.json");
        expected = nlohmann::json::parse(in);
        ASSERT_FALSE(archive.empty());
    }
    std::vector<uint8_t> archive;
    nlohmann::json expected;
};

TEST_F(SampleArchive, DecodesEveryKeyAsExpected) {
    ArchiveValue root = KeyedUnarchiver::unarchiveTopLevelObjectOfClasses<SampleRecord>(archive);
    EXPECT_EQ(archiveClassNameOf(root), expected["root class"].get<std::string>());
    expectMatches(root.asObjectOf<SampleRecord>(), expected);
    // "beta" is one entry referenced from the tags and from the child's label: both read the same.
    auto record = root.asObjectOf<SampleRecord>();
    EXPECT_EQ(*(*record->tags.asArray())[1].asString(), *record->child->label);
}

TEST_F(SampleArchive, RoundTripsThroughOurArchiverUnderTodaysClassName) {
    auto first = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<SampleRecord>(archive);
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> written = KeyedArchiver::archivedDataWithRootObject(first);
    auto second = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<SampleRecord>(written);
    expectMatches(second, expected);
    EXPECT_NE(second, first);

    // The legacy name is read, today's name is written.
    std::string text(written.begin(), written.end());
    EXPECT_NE(text.find("Pivora.SampleChild"), std::string::npos);
    EXPECT_EQ(text.find("LegacyChild"), std::string::npos);
    // Written again, the archive is the same bytes: the writer is deterministic.
    EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(second), written);
}

TEST_F(SampleArchive, EveryTruncationFailsWithAnError) {
    for (size_t length = 0; length < archive.size(); ++length) {
        std::vector<uint8_t> cut(archive.begin(), archive.begin() + length);
        EXPECT_THROW(KeyedUnarchiver::unarchiveTopLevelObject(cut), Error) << "length " << length;
    }
}

TEST_F(SampleArchive, CorruptedBytesGiveAnErrorOrAValueButNeverCrash) {
    // Deterministic corruption: flip one to three bytes at pseudo-random places, many times.
    const std::vector<std::string> probed{"SampleRecord", "LegacyChild"};
    // The unarchiver's own class mapping wins over the registered classes.
    EXPECT_NE(probeDecode(archive, probed).asObjectOf<ArchiveProbe>(), nullptr);

    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int errors = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> bytes = archive;
        int flips = 1 + static_cast<int>(next() % 3);
        for (int f = 0; f < flips; ++f) bytes[next() % bytes.size()] ^= static_cast<uint8_t>(1 + next() % 255);
        try {
            probeDecode(bytes, probed);
        } catch (const Error& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace pivora
