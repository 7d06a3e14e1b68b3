// Writing a keyed archive shaped like a document: devices (each with its own keys, a colour, an
// environment dictionary and a few transform units) and camera keyframes (each with its own easing
// object), at 20, 200 and 2,000 devices (with 10 keyframes) and at 500 × 1, × 10 and × 100 keyframes
// (with 20 devices). The counter "per_object" is the time per device or keyframe; it should stay flat
// as the archive grows.
#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pivora;

struct Easing : KeyedCodable {
    double c[4] = {0.42, 0, 0.58, 1};
    std::string name = "In Out";
    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeObject(ArchiveValue::arrayOfReals({c[0], c[1], c[2], c[3]}), "controlPoints");
        coder.encodeObject(name, "name");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

struct Unit : KeyedCodable {
    int index = 0;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeDouble(index * 0.5, "time");
        coder.encodeObject(ArchivedVector{{index * 0.1, 1.0, -index * 0.25}}, "position");
        coder.encodeObject(ArchivedVector{{0.0, index * 0.01, 0.0, 1.0}}, "orientation");
        coder.encodeDouble(1.0, "scale");
        coder.encodeBool(index % 2 == 0, "visible");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

struct Device : KeyedCodable {
    int index = 0;
    std::vector<std::shared_ptr<Unit>> units;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeObject(Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC9" + std::to_string(1000 + index % 9000)).value_or(Uuid()), "id");
        coder.encodeObject("Device " + std::to_string(index), "name");
        coder.encodeObject("phone-" + std::to_string(index % 12), "modelIdentifier");
        coder.encodeObject(Color::srgb(0.1 * (index % 10), 0.5, 0.25), "deviceColor");
        coder.encodeInt(index, "order");
        coder.encodeDouble(index * 1.5, "rotation");
        coder.encodeObject(ArchiveValue::stringDictionary({{"intensity", ArchiveValue::real(0.8)},
                                                           {"name", ArchiveValue("studio")},
                                                           {"index", ArchiveValue::integer(index)}}),
                           "environment");
        std::vector<ArchiveValue> list(units.begin(), units.end());
        coder.encodeObject(ArchiveValue::array(list), "units");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

struct Keyframe : KeyedCodable {
    int index = 0;
    std::shared_ptr<Easing> easing = std::make_shared<Easing>();
    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeDouble(index / 30.0, "time");
        coder.encodeObject(ArchivedVector{{index * 0.01, 1.0, 4.0}}, "position");
        coder.encodeObject(ArchivedVector{{0.0, 0.0, 0.0, 1.0}}, "orientation");
        coder.encodeDouble(45.0, "fieldOfView");
        coder.encodeObject(easing, "easing");
        coder.encodeObject("Keyframe " + std::to_string(index), "title");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

struct Document : KeyedCodable {
    std::vector<std::shared_ptr<Device>> devices;
    std::vector<std::shared_ptr<Keyframe>> keyframes;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeObject(ArchiveValue::array(std::vector<ArchiveValue>(devices.begin(), devices.end())), "devices");
        coder.encodeObject(ArchiveValue::array(std::vector<ArchiveValue>(keyframes.begin(), keyframes.end())), "keyframes");
        coder.encodeObject("Untitled", "title");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

std::shared_ptr<Document> makeDocument(int devices, int keyframes) {
    static const bool registered = [] {
        auto& r = ArchiveClassRegistry::shared();
        r.registerClass<Easing>("Bench.Easing");
        r.registerClass<Unit>("Bench.Unit");
        r.registerClass<Device>("Bench.Device");
        r.registerClass<Keyframe>("Bench.Keyframe");
        r.registerClass<Document>("Bench.Document");
        return true;
    }();
    (void)registered;
    auto document = std::make_shared<Document>();
    for (int d = 0; d < devices; ++d) {
        auto device = std::make_shared<Device>();
        device->index = d;
        for (int u = 0; u < 5; ++u) {
            auto unit = std::make_shared<Unit>();
            unit->index = d * 5 + u;
            device->units.push_back(unit);
        }
        document->devices.push_back(device);
    }
    for (int k = 0; k < keyframes; ++k) {
        auto keyframe = std::make_shared<Keyframe>();
        keyframe->index = k;
        document->keyframes.push_back(keyframe);
    }
    return document;
}

void run(benchmark::State& state, int devices, int keyframes, int64_t objects) {
    const auto document = makeDocument(devices, keyframes);
    size_t bytes = 0;
    for (auto _ : state) {
        auto archive = KeyedArchiver::archivedDataWithRootObject(document);
        bytes = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    state.counters["archive_bytes"] = static_cast<double>(bytes);
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(objects),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_ArchiveByDevices(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    run(state, devices, 10, devices);
}
BENCHMARK(BM_ArchiveByDevices)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ArchiveByKeyframes(benchmark::State& state) {
    const int keyframes = 500 * static_cast<int>(state.range(0));
    run(state, 20, keyframes, keyframes);
}
BENCHMARK(BM_ArchiveByKeyframes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
