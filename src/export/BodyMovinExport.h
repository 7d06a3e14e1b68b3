// BodyMovinExport: the Lottie JSON document of a "Web" export. It is an image sequence: each rendered
// frame becomes one embedded image asset and one image layer shown during exactly that frame, so any
// Lottie player plays the frames once, at the document's frame rate. No vector content.
//
// The movie renderer encodes its frames as data URLs, builds the document with makeFromFrames after
// the last frame and writes it with write(). The records' JSON keys are their field names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pivora {

struct BMO {  // a static scalar property
    std::int64_t a = 0;
    std::int64_t k = 0;
    std::int64_t ix = 0;
};

struct BMA {  // a static multi-dimensional property
    std::int64_t a = 0;
    std::vector<std::int64_t> k;
    std::int64_t ix = 0;
};

struct BMKs {  // the fixed transform every layer carries: top-left at the origin, 100 %, opaque
    BMO o{0, 100, 11};
    BMO r{0, 0, 10};
    BMA p{0, {500, 200, 0}, 2};
    BMA a{0, {500, 200, 0}, 1};
    BMA s{0, {100, 100, 100}, 6};
};

struct BMAsset {
    std::string id;
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::string u;
    std::string p;  // the frame as a data URL
    std::int64_t e = 1;
};

struct BMLayer {
    std::int64_t ddd = 0;
    std::int64_t ind = 0;
    std::int64_t ty = 2;
    std::string nm;
    std::string cl = "jpg";
    std::string refId;
    std::int64_t sr = 1;
    BMKs ks;
    std::int64_t ao = 0;
    std::int64_t ip = 0;
    std::int64_t op = 0;
    std::int64_t st = 0;
    std::int64_t bm = 0;
};

struct BodyMovinExport {
    std::string v = "5.5.8";
    std::int64_t fr = 0;
    std::int64_t ip = 0;
    std::int64_t op = 0;
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::string nm;
    std::int64_t ddd = 0;
    std::vector<BMAsset> assets;
    std::vector<BMLayer> layers;
    std::vector<std::string> markers;

    // "Pivora ❤︎ Lottie": the heart U+2764 is followed by the text presentation selector U+FE0E.
    static const std::string& documentName();

    // One asset and one layer per frame, in order; the size is truncated to whole pixels.
    static BodyMovinExport makeFromFrames(std::int64_t frameRate, const std::vector<std::string>& frames,
                                          double width, double height);

    // Compact JSON, fields in declaration order.
    std::string jsonText() const;
    // Writes the JSON text atomically (a reader never sees half a file); throws pivora::Error with a
    // sentence for the user when the file cannot be written, leaving no partial file behind.
    void write(const std::filesystem::path& file) const;
    // Reads a document back (every key required); throws pivora::Error for anything else.
    static BodyMovinExport fromJSONText(const std::string& text);
};

}  // namespace pivora
