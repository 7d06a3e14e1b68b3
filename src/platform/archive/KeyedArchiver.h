// KeyedArchiver writes a keyed archive: a binary property list (`bplist00`) whose top-level dictionary
// holds `$archiver` "NSKeyedArchiver", `$version` 100000, `$top` (the keys written at the top level,
// usually just "root") and `$objects` (every object once, `$null` first, referenced by UID; coded
// objects carry a `$class` reference to a `{$classname, $classes}` entry).
//
// One archiver makes one archive: encode the top-level keys, then call finishEncoding(). Objects are
// written once per identity (same shared_ptr, same shared container); equal strings and numbers are
// written once too. Cycles are fine: an object met again while it is being written is referenced by
// the UID it already has. Coded classes must be registered (ArchiveClassRegistry); encoding an
// unregistered one, or nesting objects deeper than maxNestingDepth (every object and collection on
// the way down counts one level), throws pivora::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/KeyedCodable.h"

namespace pivora {

class KeyedArchiver final : public KeyedArchiveEncoder {
public:
    static constexpr int maxNestingDepth = 512;

    KeyedArchiver();
    ~KeyedArchiver() override;
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // The archive of `root` written under the top-level key "root".
    static std::vector<uint8_t> archivedDataWithRootObject(const ArchiveValue& root);

    using KeyedArchiveEncoder::encodeBytes;
    void encodeObject(const ArchiveValue& object, const std::string& key) override;
    void encodeConditionalObject(const ArchiveValue& object, const std::string& key) override;
    void encodeInt(int value, const std::string& key) override;
    void encodeInt32(int32_t value, const std::string& key) override;
    void encodeInteger(int64_t value, const std::string& key) override;
    void encodeInt64(int64_t value, const std::string& key) override;
    void encodeBool(bool value, const std::string& key) override;
    void encodeFloat(float value, const std::string& key) override;
    void encodeDouble(double value, const std::string& key) override;
    void encodeBytes(const uint8_t* bytes, size_t length, const std::string& key) override;

    // Ends the archive and returns its bytes; the archiver takes no more writes afterwards.
    std::vector<uint8_t> finishEncoding();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pivora
