// Damaged and hostile archives must give a pivora::Error, never a crash, a hang or unbounded
// recursion. The archives here are built by hand, as an attacker would.
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <functional>
#include <optional>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "HandMadeArchive.h"

namespace pivora {
namespace {

class Link : public KeyedCodable {
public:
    ArchiveValue next;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override { coder.encodeObject(next, "next"); }
    void initWithCoder(KeyedUnarchiver& coder) override { next = coder.decodeObjectOfClasses<Link>("next"); }
};

// A raw binary property list made only of arrays; object i holds references to `children[i]`.
std::vector<uint8_t> rawArrays(const std::vector<std::vector<uint32_t>>& children) {
    std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint32_t> offsets;
    auto be = [&out](uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (const auto& refs : children) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        if (refs.size() < 15) {
            out.push_back(static_cast<uint8_t>(0xA0 | refs.size()));
        } else {
            out.push_back(0xAF);
            out.push_back(0x12);
            be(refs.size(), 4);
        }
        for (uint32_t r : refs) be(r, 4);
    }
    const uint64_t tableOffset = out.size();
    for (uint32_t o : offsets) be(o, 4);
    for (int i = 0; i < 6; ++i) out.push_back(0);
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    be(children.size(), 8);
    be(0, 8);  // top object
    be(tableOffset, 8);
    return out;
}

class HostileArchive : public ::testing::Test {
protected:
    void SetUp() override { ArchiveClassRegistry::shared().registerClass<Link>("Pivora.TestLink"); }

    static void expectError(const std::vector<uint8_t>& bytes, const std::string& fragment = {}) {
        try {
            KeyedUnarchiver::unarchiveTopLevelObjectOfClasses<Link>(bytes);
            ADD_FAILURE() << "no error for a bad archive";
        } catch (const Error& e) {
            std::string message = e.what();
            EXPECT_EQ(message.back(), '.') << "errors are whole sentences: " << message;
            if (!fragment.empty()) {
                EXPECT_NE(message.find(fragment), std::string::npos) << message;
            }
        }
    }
};

TEST_F(HostileArchive, BrokenReferencesAndClassEntriesAreErrors) {
    struct Case {
        const char* name;
        std::function<void(plist_t)> fill;
        uint64_t root;
    };
    const std::vector<Case> cases = {
        {"root past the end", [](plist_t) {}, 5},
        {"reference past the end inside an array",
         [](plist_t o) {
             plist_t array = objectWithClass(2);
             plist_dict_set_item(array, "NS.objects", uidList({1000}));
             plist_array_append_item(o, array);
             plist_array_append_item(o, classEntry("NSArray"));
         },
         1},
        {"class refers to the object itself", [](plist_t o) { plist_array_append_item(o, objectWithClass(1)); }, 1},
        {"class refers to $null", [](plist_t o) { plist_array_append_item(o, objectWithClass(0)); }, 1},
        {"class is a string",
         [](plist_t o) {
             plist_array_append_item(o, objectWithClass(2));
             plist_array_append_item(o, plist_new_string("NSArray"));
         },
         1},
        {"no class at all", [](plist_t o) { plist_array_append_item(o, plist_new_dict()); }, 1},
        {"class name is a number",
         [](plist_t o) {
             plist_array_append_item(o, objectWithClass(2));
             plist_t cls = plist_new_dict();
             plist_dict_set_item(cls, "$classname", plist_new_uint(7));
             plist_array_append_item(o, cls);
         },
         1},
        {"bare reference as an object", [](plist_t o) { plist_array_append_item(o, uid(1)); }, 1},
        {"array that contains itself",
         [](plist_t o) {
             plist_t array = objectWithClass(2);
             plist_dict_set_item(array, "NS.objects", uidList({1}));
             plist_array_append_item(o, array);
             plist_array_append_item(o, classEntry("NSMutableArray"));
         },
         1},
        {"dictionary with more keys than values",
         [](plist_t o) {
             plist_t dict = objectWithClass(2);
             plist_dict_set_item(dict, "NS.keys", uidList({3, 3}));
             plist_dict_set_item(dict, "NS.objects", uidList({3}));
             plist_array_append_item(o, dict);
             plist_array_append_item(o, classEntry("NSDictionary"));
             plist_array_append_item(o, plist_new_string("key"));
         },
         1},
        {"UUID of the wrong length",
         [](plist_t o) {
             plist_t u = objectWithClass(2);
             plist_dict_set_item(u, "NS.uuidbytes", plist_new_data("abc", 3));
             plist_array_append_item(o, u);
             plist_array_append_item(o, classEntry("NSUUID"));
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectError(handMade(c.fill, c.root));
    }
}

TEST_F(HostileArchive, UnknownClassNamesTheClass) {
    expectError(handMade([](plist_t o) {
                    plist_array_append_item(o, objectWithClass(2));
                    plist_array_append_item(o, classEntry("SCNCameraFromElsewhere"));
                }),
                "SCNCameraFromElsewhere");
}

TEST_F(HostileArchive, AClassThatCatchesAnUnreadableKeyReadsItsOtherKeys) {
    class Tolerant : public KeyedCodable {
    public:
        std::string error;
        ArchiveValue scene, again, value, after;
        void encodeWithCoder(KeyedArchiveEncoder&) override {}
        void initWithCoder(KeyedUnarchiver& coder) override {
            try {
                scene = coder.decodeObject("scene");
            } catch (const Error& e) {
                error = e.what();
            }
            try {
                again = coder.decodeObject("scene");
            } catch (const Error&) {
                again = "failed again";
            }
            value = coder.decodeObject("value");
            after = coder.decodeObject("after");
        }
    };
    // Root 1 (Tolerant, class 2) -> "scene" 3 (class 4, unknown), "value" 5 (NSValue, class 6), "after" 7.
    auto bytes = handMade([](plist_t o) {
        plist_t root = objectWithClass(2);
        plist_dict_set_item(root, "scene", uid(3));
        plist_dict_set_item(root, "value", uid(5));
        plist_dict_set_item(root, "after", uid(7));
        plist_array_append_item(o, root);
        plist_array_append_item(o, classEntry("Pivora.TestTolerant"));
        plist_t scene = objectWithClass(4);
        plist_dict_set_item(scene, "root", uid(1));
        plist_array_append_item(o, scene);
        plist_array_append_item(o, classEntry("SCNScene"));
        plist_t value = objectWithClass(6);
        plist_dict_set_item(value, "NS.special", plist_new_uint(1));
        plist_array_append_item(o, value);
        plist_array_append_item(o, classEntry("NSValue"));
        plist_array_append_item(o, plist_new_string("still read"));
    });
    KeyedUnarchiver unarchiver(bytes);
    unarchiver.setClassForClassName<Tolerant>("Pivora.TestTolerant");
    auto root = unarchiver.decodeObjectOfClass<Tolerant>("root");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->error.find("SCNScene"), std::string::npos) << root->error;
    EXPECT_EQ(root->again, ArchiveValue("failed again")) << "the same entry fails the same way";
    EXPECT_TRUE(root->scene.isNone());
    EXPECT_TRUE(root->value.isNone()) << "platform boxed values read as nothing";
    EXPECT_EQ(root->after, ArchiveValue("still read"));
}

// A registered class whose reading is costly (as a picture's is) is read only under a key that asks
// for it. The archive puts one such object under keys that ask for text, for a list of other objects
// and for nothing in particular, then under a key that does ask for it.
TEST_F(HostileArchive, ObjectsAreReadOnlyWhereAKeyAsksForTheirClass) {
    static int reads = 0;
    struct Costly : KeyedCodable {
        void encodeWithCoder(KeyedArchiveEncoder&) override {}
        void initWithCoder(KeyedUnarchiver&) override { ++reads; }
    };
    struct Holder : KeyedCodable {
        std::optional<std::string> title;
        ArchiveValue anything, links, wanted;
        void encodeWithCoder(KeyedArchiveEncoder&) override {}
        void initWithCoder(KeyedUnarchiver& coder) override {
            title = coder.decodeString("title");
            anything = coder.decodeObject("anything");
            links = coder.decodeObjectOfClasses<Link>("links");
            wanted = coder.decodeObjectOfClasses<Costly>("wanted");
        }
    };
    ArchiveClassRegistry::shared().registerClass<Costly>("Pivora.TestCostly");
    ArchiveClassRegistry::shared().registerClass<Holder>("Pivora.TestHolder");

    // 1 Holder (class 2); 3 Costly (class 4); 5 a list holding 3 twice; 6 NSArray's class.
    auto archive = [](bool askForIt) {
        return handMade([askForIt](plist_t o) {
            plist_t root = objectWithClass(2);
            plist_dict_set_item(root, "title", uid(3));
            plist_dict_set_item(root, "anything", uid(3));
            plist_dict_set_item(root, "links", uid(5));
            if (askForIt) plist_dict_set_item(root, "wanted", uid(3));
            plist_array_append_item(o, root);
            plist_array_append_item(o, classEntry("Pivora.TestHolder"));
            plist_array_append_item(o, objectWithClass(4));
            plist_array_append_item(o, classEntry("Pivora.TestCostly"));
            plist_t list = objectWithClass(6);
            plist_t items = plist_new_array();
            plist_array_append_item(items, uid(3));
            plist_array_append_item(items, uid(3));
            plist_dict_set_item(list, "NS.objects", items);
            plist_array_append_item(o, list);
            plist_array_append_item(o, classEntry("NSArray"));
        });
    };

    for (bool askForIt : {false, true}) {
        SCOPED_TRACE(askForIt ? "asked for" : "never asked for");
        reads = 0;
        auto holder = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Holder>(archive(askForIt));
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->title, std::nullopt);
        EXPECT_TRUE(holder->anything.isNone());
        ASSERT_NE(holder->links.asArray(), nullptr);
        for (const auto& item : *holder->links.asArray()) EXPECT_TRUE(item.isNone());
        // Refused where it was not asked for, the object is still read where it is, once.
        EXPECT_EQ(reads, askForIt ? 1 : 0);
        EXPECT_EQ(holder->wanted.asObjectOf<Costly>() != nullptr, askForIt);
    }
    // And a root of a class the caller did not ask for is not read either.
    reads = 0;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveTopLevelObject(archive(true)).isNone());
    EXPECT_EQ(KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Link>(archive(true)), nullptr);
    EXPECT_EQ(reads, 0);
}

TEST_F(HostileArchive, DeepNestingOfObjectsIsAnError) {
    for (const char* className : {"NSArray", "Pivora.TestLink"}) {
        SCOPED_TRACE(className);
        const bool link = std::string(className) == "Pivora.TestLink";
        const uint64_t count = 5000, classUid = count + 1;
        expectError(handMade([&](plist_t o) {
            for (uint64_t i = 1; i <= count; ++i) {
                plist_t entry = objectWithClass(classUid);
                uint64_t next = i < count ? i + 1 : 0;
                if (link) plist_dict_set_item(entry, "next", uid(next));
                else plist_dict_set_item(entry, "NS.objects", next ? uidList({next}) : plist_new_array());
                plist_array_append_item(o, entry);
            }
            plist_array_append_item(o, classEntry(className));
        }), "nested too deeply");
    }
}

TEST_F(HostileArchive, ObjectReachedAgainThroughItsOwnArrayIsACycleNotAnError) {
    // Link 1 -> array 2 -> link 1: a legitimate cycle through a coded object.
    auto bytes = handMade([](plist_t o) {
        plist_t link = objectWithClass(3);
        plist_dict_set_item(link, "next", uid(2));
        plist_array_append_item(o, link);
        plist_t array = objectWithClass(4);
        plist_dict_set_item(array, "NS.objects", uidList({1}));
        plist_array_append_item(o, array);
        plist_array_append_item(o, classEntry("Pivora.TestLink"));
        plist_array_append_item(o, classEntry("NSArray"));
    });
    auto root = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Link>(bytes);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->next.asArray(), nullptr);
    EXPECT_EQ((*root->next.asArray())[0].asObjectOf<Link>(), root);
    root->next = {};  // break the cycle for the leak checker
}

TEST_F(HostileArchive, DataThatIsNoKeyedArchiveIsAnError) {
    expectError({});
    expectError({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    expectError(std::vector<uint8_t>(xml.begin(), xml.end()));
    expectError(handMade([](plist_t) {}, 1, nullptr), "not a keyed archive");
    expectError(handMade([](plist_t) {}, 1, "SomeOtherArchiver"), "not a keyed archive");
    expectError(rawArrays({{}}), "not a keyed archive");
}

TEST_F(HostileArchive, PropertyListsThatWouldExhaustTheParserAreErrors) {
    // Nesting far deeper than any archive: every array holds the next one.
    std::vector<std::vector<uint32_t>> deep(200000);
    for (uint32_t i = 0; i + 1 < deep.size(); ++i) deep[i] = {i + 1};
    expectError(rawArrays(deep), "nested too deeply");

    // Each array holds the next one twice: a few hundred bytes that expand to 2^40 nodes.
    std::vector<std::vector<uint32_t>> laughs(40);
    for (uint32_t i = 0; i + 1 < laughs.size(); ++i) laughs[i] = {i + 1, i + 1};
    expectError(rawArrays(laughs), "too many objects");

    // An array that holds itself.
    expectError(rawArrays({{0}}), "contains itself");
    // A reference outside the object table.
    expectError(rawArrays({{7}}), "out of range");
}

TEST_F(HostileArchive, CorruptedArchivesOfEveryValueKindGiveErrorsNotCrashes) {
    Color colour = Color::srgb(0.1, 0.2, 0.3, 0.5);
    colour.iccProfile = "profile";
    auto link = std::make_shared<Link>();
    link->next = ArchiveValue::array({link, "back"});
    const auto archive = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::array({
        "text", ArchiveValue::mutableString("m"), ArchiveValue::integer(-7), ArchiveValue::real(2.5),
        ArchiveValue::boolean(true), std::vector<uint8_t>{1, 2}, ArchiveValue::mutableData({3}), ArchiveValue::null(),
        ArchiveValue::set({"a"}, true), ArchiveValue::stringDictionary({{"k", ArchiveValue::arrayOfReals({1, 2})}}),
        Date{5}, Uuid(), ArchivedUrl{"clip.mov", "file:///tmp/"}, colour, ArchivedVector{{1, 2, 3}},
        ArchivedImage{{1, 2, 3}}, link}));
    link->next = {};

    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int decoded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> bytes = archive;
        for (int f = 0, n = 1 + static_cast<int>(next() % 3); f < n; ++f)
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        try {
            probeDecode(bytes, {"Pivora.TestLink"});
            ++decoded;
        } catch (const Error&) {
        }
    }
    EXPECT_GT(decoded, 0) << "some corruptions only change values";
}

}  // namespace
}  // namespace pivora
