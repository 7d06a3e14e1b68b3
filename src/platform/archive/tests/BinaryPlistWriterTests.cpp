#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

#include "platform/archive/BinaryPlistCheck.h"
#include "platform/archive/BinaryPlistWriter.h"
#include "platform/archive/KeyedArchiver.h"

namespace pivora::archive_detail {
namespace {

using Ref = BinaryPlistWriter::Ref;

// Parses with libplist and hands back the top object (freed by the caller).
plist_t parsed(const std::vector<uint8_t>& bytes) {
    checkBinaryPlist(bytes.data(), bytes.size());
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    return root;
}

std::vector<uint8_t> single(const std::function<Ref(BinaryPlistWriter&)>& add) {
    BinaryPlistWriter writer;
    const Ref value = add(writer);
    const Ref list = writer.array(&value, 1);
    return writer.finish(list);
}

plist_t firstItem(plist_t root) { return plist_array_get_item(root, 0); }

TEST(BinaryPlistWriter, IntegersOfEveryWidthReadBack) {
    const int64_t cases[] = {0, 1, 255, 256, 65535, 65536, 0xFFFFFFFFll, 0x100000000ll,
                             std::numeric_limits<int64_t>::max(), -1, -256, std::numeric_limits<int64_t>::min()};
    for (int64_t value : cases) {
        plist_t root = parsed(single([&](BinaryPlistWriter& w) { return w.integer(value); }));
        ASSERT_NE(root, nullptr) << value;
        plist_t item = firstItem(root);
        ASSERT_EQ(plist_get_node_type(item), PLIST_UINT) << value;
        uint64_t read = 0;
        plist_get_uint_val(item, &read);
        EXPECT_EQ(static_cast<int64_t>(read), value);
        plist_free(root);
    }
}

TEST(BinaryPlistWriter, RealsDatesAndBooleansReadBack) {
    const double reals[] = {0.0, -0.0, 0.5, 0.1, -123456.789, 1e300, std::numeric_limits<double>::infinity(), 16777217.0};
    for (double value : reals) {
        plist_t root = parsed(single([&](BinaryPlistWriter& w) { return w.real(value); }));
        double read = 1;
        plist_get_real_val(firstItem(root), &read);
        EXPECT_EQ(read, value);
        EXPECT_EQ(std::signbit(read), std::signbit(value)) << value;
        plist_free(root);
    }
    plist_t root = parsed(single([](BinaryPlistWriter& w) { return w.date(86400.5); }));
    int32_t sec = 0, usec = 0;
    ASSERT_EQ(plist_get_node_type(firstItem(root)), PLIST_DATE);
    plist_get_date_val(firstItem(root), &sec, &usec);
    EXPECT_EQ(sec, 86400);
    EXPECT_EQ(usec, 500000);
    plist_free(root);
    for (bool value : {false, true}) {
        root = parsed(single([&](BinaryPlistWriter& w) { return w.boolean(value); }));
        uint8_t read = 2;
        plist_get_bool_val(firstItem(root), &read);
        EXPECT_EQ(read != 0, value);
        plist_free(root);
    }
}

TEST(BinaryPlistWriter, StringsAndDataOfEveryLengthClassReadBack) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"fourteen chars", "fourteen chars"},     // length in the marker
        {"fifteen chars!!", "fifteen chars!!"},   // length in a following integer
        {std::string(300, 'x'), std::string(300, 'x')},
        {"Grüße, 世界", "Grüße, 世界"},              // UTF-16
        {"emoji \xF0\x9F\x98\x80 pair", "emoji \xF0\x9F\x98\x80 pair"},  // a surrogate pair
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},  // malformed UTF-8 becomes U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is malformed too
    };
    for (const auto& c : cases) {
        plist_t root = parsed(single([&](BinaryPlistWriter& w) { return w.string(c.text); }));
        ASSERT_NE(root, nullptr);
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(firstItem(root), &length);
        EXPECT_EQ(std::string(text, length), c.expected);
        plist_free(root);
    }
    for (size_t length : {0u, 14u, 15u, 70000u}) {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        plist_t root = parsed(single([&](BinaryPlistWriter& w) { return w.data(bytes.data(), bytes.size()); }));
        uint64_t read = 0;
        const char* p = plist_get_data_ptr(firstItem(root), &read);
        ASSERT_EQ(read, length);
        EXPECT_TRUE(length == 0 || std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(p)));
        plist_free(root);
    }
}

TEST(BinaryPlistWriter, EqualLeavesAreWrittenOnceAndContainersEachTime) {
    BinaryPlistWriter writer;
    const Ref a = writer.string("same");
    const Ref one = writer.integer(1);
    EXPECT_EQ(writer.string("same"), a);
    EXPECT_EQ(writer.integer(1), one);
    EXPECT_NE(writer.boolean(true), one);  // true and 1 are different objects
    EXPECT_NE(writer.real(1.0), one);
    EXPECT_NE(writer.data("same", 4), a);  // bytes and text with the same content too
    EXPECT_EQ(writer.uid(7), writer.uid(7));
    const Ref first = writer.array(&a, 1);
    const Ref second = writer.array(&a, 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(writer.objectCount(), 8u);
}

// A dictionary of 70,000 entries needs four-byte references and offsets; its keys and values must all
// come back under their own names.
TEST(BinaryPlistWriter, LargeDictionariesUseWideReferencesAndOffsets) {
    BinaryPlistWriter writer;
    std::vector<std::pair<Ref, Ref>> entries;
    const int count = 70000;
    for (int i = 0; i < count; ++i)
        entries.emplace_back(writer.string("key" + std::to_string(i)), writer.integer(i * 3));
    const auto bytes = writer.finish(writer.dictionary(entries));
    const uint8_t* trailer = bytes.data() + bytes.size() - 32;
    EXPECT_EQ(trailer[6], 4);  // offsets beyond 65535
    EXPECT_EQ(trailer[7], 4);  // more than 65536 objects
    plist_t root = parsed(bytes);
    ASSERT_EQ(plist_dict_get_size(root), static_cast<uint32_t>(count));
    for (int i : {0, 1, 255, 256, 65535, count - 1}) {
        uint64_t v = 0;
        plist_get_uint_val(plist_dict_get_item(root, ("key" + std::to_string(i)).c_str()), &v);
        EXPECT_EQ(v, static_cast<uint64_t>(i) * 3);
    }
    plist_free(root);
}

// Python's standard reader is strict about the trailer, the widths and the markers; what it reads
// back must be exactly what was written.
TEST(BinaryPlistWriter, PythonsReaderReadsItBack) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    BinaryPlistWriter writer;
    std::vector<Ref> items = {writer.integer(-5),        writer.integer(1ll << 40), writer.real(0.25),
                              writer.real(0.1),          writer.boolean(true),      writer.string("ascii"),
                              writer.string("naïve ☃"),  writer.data("\x01\x02", 2), writer.uid(300),
                              writer.date(0)};
    std::vector<std::pair<Ref, Ref>> entries;
    for (int i = 0; i < 20; ++i) entries.emplace_back(writer.string("k" + std::to_string(i)), writer.integer(i));
    items.push_back(writer.dictionary(entries));
    const auto bytes = writer.finish(writer.array(items));

    const auto path = std::filesystem::temp_directory_path() / ("pivora-bplist-" + std::to_string(::getpid()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string script =
        "import plistlib,sys\n"
        "v=plistlib.load(open(sys.argv[1],'rb'))\n"
        "d=v.pop()\n"
        "out=[repr(x.data) if isinstance(x,plistlib.UID) else repr(x) for x in v]\n"
        "out.append(','.join('%s=%d'%(k,d[k]) for k in sorted(d,key=lambda k:int(k[1:]))))\n"
        "print('|'.join(out))\n";
    const std::string command = "python3 -c \"" + std::string([&] {
        std::string escaped;
        for (char c : script) {
            if (c == '"' || c == '\\' || c == '$') escaped += '\\';
            escaped += c;
        }
        return escaped;
    }()) + "\" " + path.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << output;
    std::filesystem::remove(path);
    std::string expected = "-5|1099511627776|0.25|0.1|True|'ascii'|'naïve ☃'|b'\\x01\\x02'|300|"
                           "datetime.datetime(2001, 1, 1, 0, 0)|";
    for (int i = 0; i < 20; ++i) expected += (i ? "," : "") + ("k" + std::to_string(i)) + "=" + std::to_string(i);
    EXPECT_EQ(output, expected + "\n");
}

TEST(BinaryPlistWriter, SameAddsGiveTheSameBytes) {
    auto write = [] {
        BinaryPlistWriter writer;
        std::vector<Ref> items;
        for (int i = 0; i < 500; ++i) items.push_back(writer.string("item " + std::to_string(i % 37)));
        return writer.finish(writer.array(items));
    };
    EXPECT_EQ(write(), write());
}

}  // namespace
}  // namespace pivora::archive_detail
