// The coding interfaces of keyed archives.
//
// A class whose objects go into archives derives from KeyedCodable, writes its keys in
// `encodeWithCoder` and reads them back in `initWithCoder`, and is registered once with
// ArchiveClassRegistry under the class name the archive carries. Objects live in std::shared_ptr;
// the unarchiver makes each one with the registered factory and enters it in its table before
// calling `initWithCoder`, so an object that refers back to one of its owners (a cycle) receives
// that owner, possibly still being decoded.
//
// KeyedArchiveEncoder is the writing side as coded classes see it. Two coders implement it: KeyedArchiver,
// which writes the archive, and RecordingCoder, which records every write to replay it later into
// a KeyedArchiver (see RecordingCoder.h). A class that must tell them apart uses dynamic_cast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/archive/ArchiveValue.h"

namespace pivora {

class KeyedArchiveEncoder;
class KeyedUnarchiver;

class KeyedCodable {
public:
    virtual ~KeyedCodable() = default;

    virtual void encodeWithCoder(KeyedArchiveEncoder& coder) = 0;
    // Reads the object's keys. Missing keys and values of the wrong kind are the class's to default;
    // a damaged archive makes the unarchiver throw pivora::Error out of this call.
    virtual void initWithCoder(KeyedUnarchiver& coder) = 0;

    // The class whose registered name the archive writes for this object.
    virtual std::type_index classForCoder() const { return typeid(*this); }
};

class KeyedArchiveEncoder {
public:
    virtual ~KeyedArchiveEncoder() = default;

    // Writes a reference to the object; the object itself is written once per archive however often
    // it is referenced. Nothing (ArchiveValue()) writes the `$null` reference: the key is present.
    virtual void encodeObject(const ArchiveValue& object, const std::string& key) = 0;
    // Writes the reference only when the object is also written unconditionally somewhere in the
    // archive; otherwise the key holds the `$null` reference.
    virtual void encodeConditionalObject(const ArchiveValue& object, const std::string& key) = 0;
    virtual void encodeInt(int value, const std::string& key) = 0;
    virtual void encodeInt32(int32_t value, const std::string& key) = 0;
    virtual void encodeInteger(int64_t value, const std::string& key) = 0;
    virtual void encodeInt64(int64_t value, const std::string& key) = 0;
    virtual void encodeBool(bool value, const std::string& key) = 0;
    virtual void encodeFloat(float value, const std::string& key) = 0;
    virtual void encodeDouble(double value, const std::string& key) = 0;
    // A null pointer writes an empty byte string.
    virtual void encodeBytes(const uint8_t* bytes, size_t length, const std::string& key) = 0;

    void encodeBytes(const std::vector<uint8_t>& bytes, const std::string& key) {
        encodeBytes(bytes.data(), bytes.size(), key);
    }
};

}  // namespace pivora
