#include "export/BodyMovinExport.h"

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <nlohmann/json.hpp>

namespace pivora {

using OrderedJson = nlohmann::ordered_json;

namespace {

OrderedJson toJson(const BMO& v) { return OrderedJson{{"a", v.a}, {"k", v.k}, {"ix", v.ix}}; }
OrderedJson toJson(const BMA& v) { return OrderedJson{{"a", v.a}, {"k", v.k}, {"ix", v.ix}}; }
OrderedJson toJson(const BMKs& v) {
    return OrderedJson{{"o", toJson(v.o)}, {"r", toJson(v.r)}, {"p", toJson(v.p)}, {"a", toJson(v.a)}, {"s", toJson(v.s)}};
}
OrderedJson toJson(const BMAsset& v) {
    return OrderedJson{{"id", v.id}, {"w", v.w}, {"h", v.h}, {"u", v.u}, {"p", v.p}, {"e", v.e}};
}
OrderedJson toJson(const BMLayer& v) {
    return OrderedJson{{"ddd", v.ddd}, {"ind", v.ind},     {"ty", v.ty}, {"nm", v.nm}, {"cl", v.cl},
                       {"refId", v.refId}, {"sr", v.sr},   {"ks", toJson(v.ks)}, {"ao", v.ao}, {"ip", v.ip},
                       {"op", v.op},   {"st", v.st},       {"bm", v.bm}};
}

void fromJson(const nlohmann::json& j, BMO& v) {
    v.a = j.at("a").get<std::int64_t>();
    v.k = j.at("k").get<std::int64_t>();
    v.ix = j.at("ix").get<std::int64_t>();
}
void fromJson(const nlohmann::json& j, BMA& v) {
    v.a = j.at("a").get<std::int64_t>();
    v.k = j.at("k").get<std::vector<std::int64_t>>();
    v.ix = j.at("ix").get<std::int64_t>();
}
void fromJson(const nlohmann::json& j, BMKs& v) {
    fromJson(j.at("o"), v.o);
    fromJson(j.at("r"), v.r);
    fromJson(j.at("p"), v.p);
    fromJson(j.at("a"), v.a);
    fromJson(j.at("s"), v.s);
}
void fromJson(const nlohmann::json& j, BMAsset& v) {
    v.id = j.at("id").get<std::string>();
    v.w = j.at("w").get<std::int64_t>();
    v.h = j.at("h").get<std::int64_t>();
    v.u = j.at("u").get<std::string>();
    v.p = j.at("p").get<std::string>();
    v.e = j.at("e").get<std::int64_t>();
}
void fromJson(const nlohmann::json& j, BMLayer& v) {
    v.ddd = j.at("ddd").get<std::int64_t>();
    v.ind = j.at("ind").get<std::int64_t>();
    v.ty = j.at("ty").get<std::int64_t>();
    v.nm = j.at("nm").get<std::string>();
    v.cl = j.at("cl").get<std::string>();
    v.refId = j.at("refId").get<std::string>();
    v.sr = j.at("sr").get<std::int64_t>();
    fromJson(j.at("ks"), v.ks);
    v.ao = j.at("ao").get<std::int64_t>();
    v.ip = j.at("ip").get<std::int64_t>();
    v.op = j.at("op").get<std::int64_t>();
    v.st = j.at("st").get<std::int64_t>();
    v.bm = j.at("bm").get<std::int64_t>();
}

}  // namespace

const std::string& BodyMovinExport::documentName() {
    static const std::string name = "Pivora \xE2\x9D\xA4\xEF\xB8\x8E Lottie";
    return name;
}

BodyMovinExport BodyMovinExport::makeFromFrames(std::int64_t frameRate, const std::vector<std::string>& frames,
                                                double width, double height) {
    BodyMovinExport document;
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    const auto count = static_cast<std::int64_t>(frames.size());
    document.assets.reserve(frames.size());
    document.layers.reserve(frames.size());
    for (std::int64_t i = 0; i < count; ++i)
        document.assets.push_back(BMAsset{"frame" + std::to_string(i), w, h, "", frames[static_cast<size_t>(i)], 1});
    for (std::int64_t i = 0; i < count; ++i) {
        BMLayer layer;
        layer.ind = i + 1;
        layer.nm = "image" + std::to_string(i);
        layer.refId = "frame" + std::to_string(i);
        layer.ip = i;
        layer.op = i + 1;
        layer.st = i + 1;
        document.layers.push_back(std::move(layer));
    }
    document.fr = frameRate;
    document.op = count;
    document.w = w;
    document.h = h;
    document.nm = documentName();
    return document;
}

std::string BodyMovinExport::jsonText() const {
    OrderedJson assetsJson = OrderedJson::array();
    for (const auto& asset : assets) assetsJson.push_back(toJson(asset));
    OrderedJson layersJson = OrderedJson::array();
    for (const auto& layer : layers) layersJson.push_back(toJson(layer));
    OrderedJson document{{"v", v},   {"fr", fr},   {"ip", ip},         {"op", op},         {"w", w},
                         {"h", h},   {"nm", nm},   {"ddd", ddd},       {"assets", assetsJson},
                         {"layers", layersJson},   {"markers", markers}};
    return document.dump();
}

void BodyMovinExport::write(const std::filesystem::path& file) const {
    const std::string text = jsonText();
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !out.commit()) {
        out.cancelWriting();
        throw Error("The Lottie file could not be written to " + file.string() +
                    ". Check that the folder exists, can be written to and has space, then export again.");
    }
}

BodyMovinExport BodyMovinExport::fromJSONText(const std::string& text) {
    try {
        const auto j = nlohmann::json::parse(text);
        BodyMovinExport document;
        document.v = j.at("v").get<std::string>();
        document.fr = j.at("fr").get<std::int64_t>();
        document.ip = j.at("ip").get<std::int64_t>();
        document.op = j.at("op").get<std::int64_t>();
        document.w = j.at("w").get<std::int64_t>();
        document.h = j.at("h").get<std::int64_t>();
        document.nm = j.at("nm").get<std::string>();
        document.ddd = j.at("ddd").get<std::int64_t>();
        for (const auto& asset : j.at("assets")) fromJson(asset, document.assets.emplace_back());
        for (const auto& layer : j.at("layers")) fromJson(layer, document.layers.emplace_back());
        document.markers = j.at("markers").get<std::vector<std::string>>();
        return document;
    } catch (const nlohmann::json::exception& error) {
        throw Error(std::string("The Lottie file could not be read: ") + error.what() + ".");
    }
}

}  // namespace pivora
