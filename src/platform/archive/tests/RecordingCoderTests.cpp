#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/archive/RecordingCoder.h"
#include "platform/foundation/Error.h"

namespace pivora {
namespace {

// A document-like object that writes every kind of keyed value, refers to shared children and is
// referred back to by them.
class Scene : public KeyedCodable {
public:
    std::string title = "scene";
    int64_t count = 3;
    double ratio = 0.5;
    float scale = 1.5f;
    bool visible = true;
    std::vector<uint8_t> blob{1, 2, 3};
    std::vector<std::shared_ptr<class Part>> parts;
    std::shared_ptr<class Part> favourite;
    ArchiveValue extras;
    ArchiveValue viewportCamera;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

class Part : public KeyedCodable {
public:
    std::string name;
    std::weak_ptr<Scene> owner;
    std::shared_ptr<Part> sibling;  // encoded conditionally

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeObject(name, "name");
        coder.encodeObject(owner.lock(), "owner");
        coder.encodeConditionalObject(sibling, "sibling");
        coder.encodeInt(-4, "int");
        coder.encodeInt32(32, "int32");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeString("name").value_or("");
        owner = coder.decodeObjectOfClass<Scene>("owner");
        sibling = coder.decodeObjectOfClass<Part>("sibling");
    }
};

void Scene::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeObject(title, "title");
    coder.encodeInteger(count, "count");
    coder.encodeInt64(count * 2, "count64");
    coder.encodeDouble(ratio, "ratio");
    coder.encodeFloat(scale, "scale");
    coder.encodeBool(visible, "visible");
    coder.encodeBytes(blob, "blob");
    coder.encodeObject(ArchiveValue::array(std::vector<ArchiveValue>(parts.begin(), parts.end()), true), "parts");
    coder.encodeObject(favourite, "favourite");
    coder.encodeObject(extras, "extras");
    coder.encodeObject(viewportCamera, "viewportCamera");
}

void Scene::initWithCoder(KeyedUnarchiver& coder) {
    title = coder.decodeString("title").value_or("");
    count = coder.decodeInteger("count");
    ratio = coder.decodeDouble("ratio");
    scale = coder.decodeFloat("scale");
    visible = coder.decodeBool("visible");
    blob = coder.decodeBytes("blob");
    parts.clear();
    if (const ArchiveValue listValue = coder.decodeObjectOfClasses<Part>("parts"); const auto* list = listValue.asArray())
        for (const auto& item : *list) parts.push_back(item.asObjectOf<Part>());
    favourite = coder.decodeObjectOfClass<Part>("favourite");
    extras = coder.decodeObject("extras");
    viewportCamera = coder.decodeObject("viewportCamera");
}

struct SceneGraph {
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    SceneGraph() {
        for (const char* name : {"body", "lid", "stand"}) {
            auto part = std::make_shared<Part>();
            part->name = name;
            part->owner = scene;
            scene->parts.push_back(part);
        }
        scene->parts[0]->sibling = scene->parts[2];
        scene->parts[2]->sibling = std::make_shared<Part>();  // never written unconditionally
        scene->favourite = scene->parts[1];
        scene->extras = ArchiveValue::stringDictionary({
            {"colour", Color::srgb(1, 0.5, 0)},
            {"when", Date{1000}},
            {"where", ArchivedUrl{"file:///tmp/a.png", std::nullopt}},
            {"pivot", ArchivedVector{{1, 2, 3}}},
            {"tags", ArchiveValue::array({"a", "b"})},
        });
    }
};

class RecordingCoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = ArchiveClassRegistry::shared();
        registry.registerClass<Scene>("Pivora.TestScene");
        registry.registerClass<Part>("Pivora.TestPart", {}, {"Pivora.TestPartBase", "NSObject"});
    }
};

TEST_F(RecordingCoderTest, ReplayGivesTheSameArchiveAsADirectEncoding) {
    SceneGraph graph;
    const auto direct = KeyedArchiver::archivedDataWithRootObject(graph.scene);

    RecordingContext context;
    auto root = context.record(graph.scene);
    context.finishRecording();
    // The scene and its three parts, each once, and the part that is only referred to conditionally
    // (recorded, but written by the archiver as nothing).
    EXPECT_EQ(context.records().size(), 5u);
    EXPECT_EQ(root->encodedClass(), std::type_index(typeid(Scene)));
    const auto replayed = context.archivedData(root);
    EXPECT_EQ(replayed, direct);

    auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Scene>(replayed);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->parts.size(), 3u);
    EXPECT_EQ(back->favourite, back->parts[1]);
    EXPECT_EQ(back->parts[0]->owner.lock(), back);
    EXPECT_EQ(back->parts[0]->sibling, back->parts[2]);
    EXPECT_EQ(back->parts[2]->sibling, nullptr);
    EXPECT_EQ(back->extras, graph.scene->extras);
}

TEST_F(RecordingCoderTest, ArchiveHoldsTheValuesOfTheRecordingMoment) {
    SceneGraph graph;
    RecordingContext context;
    auto root = context.record(graph.scene);
    context.finishRecording();
    const auto atRecording = KeyedArchiver::archivedDataWithRootObject(graph.scene);

    // Edits after the snapshot do not reach the archive.
    graph.scene->title = "edited";
    graph.scene->parts[0]->name = "renamed";
    graph.scene->parts.pop_back();
    graph.scene->blob.clear();
    EXPECT_EQ(context.archivedData(root), atRecording);
}

TEST_F(RecordingCoderTest, DeferredObjectsAreProducedWhenArchivingAndTheirFailureIsTheArchivesFailure) {
    class Deferred : public KeyedCodable {
    public:
        std::function<ArchiveValue()> producer;
        std::mutex lock;
        ArchiveValue late;
        void encodeWithCoder(KeyedArchiveEncoder& coder) override {
            if (auto* recorder = dynamic_cast<RecordingCoder*>(&coder)) recorder->recordDeferredObject("late", producer, &lock);
            else coder.encodeObject(producer(), "late");
        }
        void initWithCoder(KeyedUnarchiver& coder) override { late = coder.decodeObject("late"); }
    };
    ArchiveClassRegistry::shared().registerClass<Deferred>("Pivora.TestDeferred");

    auto object = std::make_shared<Deferred>();
    std::string value = "at recording";
    int calls = 0;
    object->producer = [&] {
        ++calls;
        return ArchiveValue(value);
    };
    RecordingContext context;
    auto root = context.record(object);
    context.finishRecording();
    EXPECT_EQ(calls, 0) << "nothing is produced while recording";
    value = "at archiving";
    auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Deferred>(context.archivedData(root));
    EXPECT_EQ(calls, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->late, ArchiveValue("at archiving"));

    object->producer = []() -> ArchiveValue { throw Error("The value could not be encoded."); };
    RecordingContext failing;
    auto failingRoot = failing.record(object);
    failing.finishRecording();
    EXPECT_THROW(failing.archivedData(failingRoot), Error);
}

TEST_F(RecordingCoderTest, CollectionsAreRebuiltWithNullObjectsForMissingElements) {
    RecordingContext context;
    auto part = std::make_shared<Part>();
    ArchiveValue kept = context.snapshotValue(ArchiveValue::array({"a", ArchiveValue(), part}));
    ASSERT_NE(kept.asArray(), nullptr);
    ASSERT_EQ(kept.asArray()->size(), 3u);
    EXPECT_TRUE((*kept.asArray())[1].isNull());
    EXPECT_NE((*kept.asArray())[2].asObjectOf<ArchiveRecord>(), nullptr) << "coded objects become records";
    ArchiveValue dict = context.snapshotValue(ArchiveValue::stringDictionary({{"k", ArchiveValue()}}));
    EXPECT_TRUE(dict.asDictionary()->valueForKey("k")->isNull());
    EXPECT_TRUE(context.snapshotValue(ArchiveValue()).isNone());
}

TEST_F(RecordingCoderTest, HooksReplaceAKeyAndPassObjectsThrough) {
    class Custom : public RecordingContext {
    public:
        std::optional<ArchiveValue> replacementForKey(const std::string& key) override {
            if (key == "viewportCamera") return ArchiveValue("override");
            return std::nullopt;
        }
        bool shouldRecord(const std::shared_ptr<KeyedCodable>& object) override {
            return !dynamic_cast<Part*>(object.get());
        }
    };
    SceneGraph graph;
    Custom context;
    auto root = context.record(graph.scene);
    context.finishRecording();
    EXPECT_EQ(context.records().size(), 1u) << "parts are passed through, not recorded";
    graph.scene->parts[0]->name = "late edit";

    auto back = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Scene>(context.archivedData(root));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->viewportCamera, ArchiveValue("override"));
    EXPECT_EQ(back->parts[0]->name, "late edit") << "a passed-through object is encoded in its state at archiving";
}

TEST_F(RecordingCoderTest, RecordsWriteTheRecordedClassChain) {
    SceneGraph graph;
    RecordingContext context;
    auto root = context.record(graph.scene);
    context.finishRecording();
    auto data = context.archivedData(root);
    std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("Pivora.TestPartBase"), std::string::npos);
    EXPECT_EQ(text.find("ArchiveRecord"), std::string::npos);
}

}  // namespace
}  // namespace pivora
