// Recording an object graph now and archiving it later, on another thread.
//
// A RecordingContext walks a root object by calling its `encodeWithCoder` with a RecordingCoder, which
// captures every keyed write into an ArchiveRecord instead of writing an archive. Each coded object
// reached is recorded once (by identity), before its own writes are captured, so shared objects
// and cycles resolve to the same record. Values are captured as they are at that moment: collections
// are rebuilt from the captured values of their elements (an element captured as nothing becomes the
// null object), coded objects become their records, everything else is a copied value.
//
// Later, `archivedData(root)` runs the pending productions of every record in creation order (the
// deferred ones may fail, and the first failure is thrown) and archives the root record with a
// KeyedArchiver. A record answers `classForCoder` with the class of the object it recorded and
// replays its writes in order, so the archive has the class names, keys, key order, value kinds and
// sharing that archiving the root directly at the moment of recording would have given.
//
// Life cycle: record on the owning (main) thread, then call finishRecording(); the context may then
// move to another thread for archivedData(). Records refer to each other in cycles; destroying the
// context empties every record's captured writes, which frees them. Nothing here locks: the owner
// hands the context from one thread to the other.
//
// Subclasses of RecordingContext adjust what is kept through the virtual hooks (see below).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/archive/KeyedCodable.h"

namespace pivora {

class RecordingContext;
class SceneImageArchiveCache;

// One recorded object: its class and its writes, in the order they were made.
class ArchiveRecord final : public KeyedCodable {
public:
    using Write = std::function<void(KeyedArchiveEncoder&)>;
    using Producer = std::function<Write()>;  // may throw; yields one write

    explicit ArchiveRecord(std::type_index encodedClass) : encodedClass_(encodedClass) {}

    std::type_index encodedClass() const { return encodedClass_; }
    std::type_index classForCoder() const override { return encodedClass_; }
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    // Records are never read back: an archive names the recorded object's class, not this one.
    void initWithCoder(KeyedUnarchiver&) override {}

    void appendPending(Producer producer) { pending_.push_back(std::move(producer)); }
    size_t pendingCount() const { return pending_.size(); }
    // Runs the pending productions in order and keeps their writes; throws what a production throws.
    void prepareWrites();
    // Drops everything captured (breaks the cycles between records).
    void clear();

private:
    std::type_index encodedClass_;
    std::vector<Producer> pending_;
    std::vector<Write> writes_;
};

// The KeyedArchiveEncoder handed to an object's `encodeWithCoder` while it is recorded.
class RecordingCoder final : public KeyedArchiveEncoder {
public:
    RecordingCoder(RecordingContext& context, std::shared_ptr<ArchiveRecord> record)
        : context_(context), record_(std::move(record)) {}

    RecordingContext& context() const { return context_; }
    const std::shared_ptr<ArchiveRecord>& record() const { return record_; }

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

    // Appends a write whose object is produced only when the archive is made (the producer may
    // throw). With a lock, the write holds it while the object is encoded.
    void recordDeferredObject(const std::string& key, std::function<ArchiveValue()> producer,
                              std::mutex* lock = nullptr);
    // Appends any pending production, for writes that must be prepared when the archive is made
    // (for example JSON text of a value copied now and encoded later).
    void appendPending(ArchiveRecord::Producer producer) { record_->appendPending(std::move(producer)); }

private:
    RecordingContext& context_;
    std::shared_ptr<ArchiveRecord> record_;
};

class RecordingContext {
public:
    RecordingContext() = default;
    virtual ~RecordingContext();
    RecordingContext(const RecordingContext&) = delete;
    RecordingContext& operator=(const RecordingContext&) = delete;

    // Records an object once (by identity) and returns its record; the object's writes are captured
    // at once. Throws pivora::Error when objects nest deeper than the archiver would accept.
    std::shared_ptr<ArchiveRecord> record(const std::shared_ptr<KeyedCodable>& object);
    // Ends recording: the recorded objects are no longer kept alive by the context.
    void finishRecording();
    // Prepares every record's writes and archives `root` (any value; usually a record) under "root".
    std::vector<uint8_t> archivedData(const ArchiveValue& root);

    const std::vector<std::shared_ptr<ArchiveRecord>>& records() const { return records_; }

    // What is kept for a value handed to encodeObject / encodeConditionalObject. The default keeps
    // nothing as nothing, rebuilds arrays, sets and dictionaries from their elements' kept values
    // (an element kept as nothing becomes the null object), records coded objects for which
    // shouldRecord() answers true, and keeps every other value as it is.
    virtual ArchiveValue snapshotValue(const ArchiveValue& value);
    // Whether a coded object is recorded (true) or passed through, to be encoded from its state when
    // the archive is made (false).
    virtual bool shouldRecord(const std::shared_ptr<KeyedCodable>& object);
    // The object whose `encodeWithCoder` is recorded for `object` (for example a fresh copy); the
    // record still belongs to `object`'s identity.
    virtual std::shared_ptr<KeyedCodable> subjectForRecording(const std::shared_ptr<KeyedCodable>& object);
    // A value to record in place of whatever encodeObject (not encodeConditionalObject) gets under
    // `key`, or nullopt for none.
    virtual std::optional<ArchiveValue> replacementForKey(const std::string& key);
    // The cache that turns scene images into archived bytes when the archive is made; none makes
    // each image's bytes on its own.
    virtual std::shared_ptr<SceneImageArchiveCache> sceneImages() const { return nullptr; }

private:
    std::vector<std::shared_ptr<ArchiveRecord>> records_;
    std::unordered_map<const KeyedCodable*, std::shared_ptr<ArchiveRecord>> identities_;
    std::vector<std::shared_ptr<KeyedCodable>> captureLifetimes_;
    int depth_ = 0;
};

}  // namespace pivora
