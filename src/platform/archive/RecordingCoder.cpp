#include "platform/archive/RecordingCoder.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/foundation/Error.h"

namespace pivora {

void ArchiveRecord::encodeWithCoder(KeyedArchiveEncoder& coder) {
    for (const auto& write : writes_) write(coder);
}

void ArchiveRecord::prepareWrites() {
    std::vector<Write> writes;
    writes.reserve(pending_.size());
    for (const auto& produce : pending_) writes.push_back(produce());
    writes_ = std::move(writes);
}

void ArchiveRecord::clear() {
    pending_.clear();
    writes_.clear();
}

namespace {
// A production that does no work at archive time: the write was prepared while recording.
ArchiveRecord::Producer prepared(ArchiveRecord::Write write) {
    return [write = std::move(write)] { return write; };
}
}  // namespace

void RecordingCoder::encodeObject(const ArchiveValue& object, const std::string& key) {
    std::optional<ArchiveValue> replacement = context_.replacementForKey(key);
    ArchiveValue kept = context_.snapshotValue(replacement ? *replacement : object);
    record_->appendPending(prepared([kept, key](KeyedArchiveEncoder& coder) { coder.encodeObject(kept, key); }));
}

void RecordingCoder::encodeConditionalObject(const ArchiveValue& object, const std::string& key) {
    ArchiveValue kept = context_.snapshotValue(object);
    record_->appendPending(prepared([kept, key](KeyedArchiveEncoder& coder) { coder.encodeConditionalObject(kept, key); }));
}

void RecordingCoder::encodeInt(int value, const std::string& key) {
    record_->appendPending(prepared([value, key](KeyedArchiveEncoder& coder) { coder.encodeInt(value, key); }));
}
void RecordingCoder::encodeInt32(int32_t value, const std::string& key) {
    record_->appendPending(prepared([value, key](KeyedArchiveEncoder& coder) { coder.encodeInt32(value, key); }));
}
void RecordingCoder::encodeInteger(int64_t value, const std::string& key) {
    record_->appendPending(prepared([value, key](KeyedArchiveEncoder& coder) { coder.encodeInteger(value, key); }));
}
void RecordingCoder::encodeInt64(int64_t value, const std::string& key) {
    record_->appendPending(prepared([value, key](KeyedArchiveEncoder& coder) { coder.encodeInt64(value, key); }));
}
void RecordingCoder::encodeBool(bool value, const std::string& key) {
    record_->appendPending(prepared([value, key](KeyedArchiveEncoder& coder) { coder.encodeBool(value, key); }));
}
void RecordingCoder::encodeFloat(float value, const std::string& key) {
    record_->appendPending(prepared([value, key](KeyedArchiveEncoder& coder) { coder.encodeFloat(value, key); }));
}
void RecordingCoder::encodeDouble(double value, const std::string& key) {
    record_->appendPending(prepared([value, key](KeyedArchiveEncoder& coder) { coder.encodeDouble(value, key); }));
}
void RecordingCoder::encodeBytes(const uint8_t* bytes, size_t length, const std::string& key) {
    std::vector<uint8_t> copy;
    if (bytes) copy.assign(bytes, bytes + length);
    record_->appendPending(prepared([copy = std::move(copy), key](KeyedArchiveEncoder& coder) {
        coder.encodeBytes(copy.data(), copy.size(), key);
    }));
}

void RecordingCoder::recordDeferredObject(const std::string& key, std::function<ArchiveValue()> producer,
                                          std::mutex* lock) {
    record_->appendPending([key, producer = std::move(producer), lock]() -> ArchiveRecord::Write {
        ArchiveValue produced = producer();
        return [key, produced, lock](KeyedArchiveEncoder& coder) {
            if (lock) {
                std::lock_guard guard(*lock);
                coder.encodeObject(produced, key);
            } else {
                coder.encodeObject(produced, key);
            }
        };
    });
}

RecordingContext::~RecordingContext() {
    for (const auto& record : records_) record->clear();
}

std::shared_ptr<ArchiveRecord> RecordingContext::record(const std::shared_ptr<KeyedCodable>& object) {
    if (!object) return nullptr;
    if (auto it = identities_.find(object.get()); it != identities_.end()) return it->second;
    if (depth_ >= KeyedArchiver::maxNestingDepth)
        throw Error("The archive can't be written because its objects are nested too deeply.");

    auto record = std::make_shared<ArchiveRecord>(object->classForCoder());
    // Entered before the object encodes, so that references back to it while it does resolve here.
    identities_.emplace(object.get(), record);
    records_.push_back(record);
    captureLifetimes_.push_back(object);

    std::shared_ptr<KeyedCodable> subject = subjectForRecording(object);
    if (subject && subject != object) captureLifetimes_.push_back(subject);
    RecordingCoder coder(*this, record);
    ++depth_;
    struct Restore {
        int& depth;
        ~Restore() { --depth; }
    } restore{depth_};
    (subject ? subject : object)->encodeWithCoder(coder);
    return record;
}

void RecordingContext::finishRecording() {
    captureLifetimes_.clear();
    identities_.clear();
}

std::vector<uint8_t> RecordingContext::archivedData(const ArchiveValue& root) {
    for (const auto& record : records_) record->prepareWrites();
    return KeyedArchiver::archivedDataWithRootObject(root);
}

ArchiveValue RecordingContext::snapshotValue(const ArchiveValue& value) {
    using Kind = ArchiveValue::Kind;
    auto keptElement = [this](const ArchiveValue& element) {
        ArchiveValue kept = snapshotValue(element);
        return kept.isNone() ? ArchiveValue::null() : kept;
    };
    switch (value.kind()) {
    case Kind::Array:
    case Kind::Set: {
        const auto& items = value.kind() == Kind::Array ? *value.asArray() : *value.asSet();
        std::vector<ArchiveValue> kept;
        kept.reserve(items.size());
        for (const auto& item : items) kept.push_back(keptElement(item));
        return value.kind() == Kind::Array ? ArchiveValue::array(std::move(kept), value.isMutable())
                                           : ArchiveValue::set(std::move(kept), value.isMutable());
    }
    case Kind::Dictionary: {
        std::vector<std::pair<ArchiveValue, ArchiveValue>> kept;
        for (const auto& [k, v] : value.asDictionary()->entries) kept.emplace_back(k, keptElement(v));
        return ArchiveValue::dictionary(std::move(kept), value.isMutable());
    }
    case Kind::Object: {
        auto object = value.asObject();
        if (!shouldRecord(object)) return value;
        return ArchiveValue(std::static_pointer_cast<KeyedCodable>(record(object)));
    }
    default: return value;
    }
}

bool RecordingContext::shouldRecord(const std::shared_ptr<KeyedCodable>&) { return true; }

std::shared_ptr<KeyedCodable> RecordingContext::subjectForRecording(const std::shared_ptr<KeyedCodable>& object) {
    return object;
}

std::optional<ArchiveValue> RecordingContext::replacementForKey(const std::string&) { return std::nullopt; }

}  // namespace pivora
