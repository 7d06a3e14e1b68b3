#include "scene/labels/TextOutlines.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include "platform/scenegraph/Shapes.h"

namespace pivora::TextOutlines {

namespace {

// Our fonts stand in for families the documents name (same metrics where one exists).
std::string substituteFamily(const std::string& family) {
    if (family == "Helvetica Neue" || family == "Helvetica") return "Nimbus Sans";
    return family;
}

struct Face {
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
};

// One FreeType library and one face per font file and style, kept for the process; FreeType faces
// are not thread-safe, so every use holds the lock.
struct FontCache {
    std::mutex lock;
    FT_Library library = nullptr;
    std::map<std::string, Face> faces;

    FontCache() {
        FT_Init_FreeType(&library);
        FcInit();
    }

    // A face of the same style that has the character, for scripts the chosen font lacks.
    Face* fallback(const TextFont& font, uint32_t character) {
        const std::string key = "fallback|" + std::to_string(character >> 8) + (font.bold ? "|b" : "|");
        if (auto it = faces.find(key); it != faces.end()) return it->second.face ? &it->second : nullptr;
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, character);
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
        FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        Face* found = openBestMatch(key, pattern);
        FcCharSetDestroy(set);
        return found;
    }

    Face* face(const TextFont& font) {
        const std::string key = font.family + (font.bold ? "|b" : "|") + (font.italic ? "i" : "");
        if (auto it = faces.find(key); it != faces.end()) return it->second.face ? &it->second : nullptr;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(substituteFamily(font.family).c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        return openBestMatch(key, pattern);
    }

private:
    // Opens the outline font that best matches the pattern (which it takes) and keeps it under the key;
    // a miss is kept too, so a missing font is looked for once.
    Face* openBestMatch(const std::string& key, FcPattern* pattern) {
        Face result;
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status;
        FcPattern* match = FcFontMatch(nullptr, pattern, &status);
        FcChar8* file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &result.face) == 0) {
                FT_Set_Char_Size(result.face, 0, 1000 * 64, 72, 72);  // 1000 points; scaled on use
                result.font = hb_ft_font_create_referenced(result.face);
            } else {
                result.face = nullptr;
            }
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        auto& stored = faces[key] = result;
        return stored.face ? &stored : nullptr;
    }
};

FontCache& cache() {
    static FontCache* instance = new FontCache;  // lives for the process
    return *instance;
}

constexpr double kUnitsPerPoint = 64.0 * 1000.0;  // 26.6 fixed point at 1000 points

struct Decomposer {
    std::vector<ShapeContour>* contours;
    glm::dvec2 origin;
    double scale;  // font units → points
    double flatness;
    glm::dvec2 last{0};

    glm::vec2 map(const FT_Vector* v) const {
        return glm::vec2(float(origin.x + v->x * scale), float(origin.y + v->y * scale));
    }
    void add(glm::vec2 p) {
        auto& points = contours->back().points;
        if (points.empty() || glm::length(points.back() - p) > 1e-6f) points.push_back(p);
    }
    int segments(double length) const {
        return std::clamp(int(std::ceil(std::sqrt(std::max(length, 0.0) / std::max(flatness, 1e-4)))), 1, 32);
    }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->contours->push_back({});
    d->add(d->map(to));
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->add(d->map(to));
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    const glm::vec2 p0 = d->contours->back().points.back(), p1 = d->map(control), p2 = d->map(to);
    const int n = d->segments(glm::length(p1 - p0) + glm::length(p2 - p1));
    for (int i = 1; i <= n; ++i) {
        const float t = float(i) / float(n), u = 1 - t;
        d->add(u * u * p0 + 2 * u * t * p1 + t * t * p2);
    }
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    const glm::vec2 p0 = d->contours->back().points.back(), p1 = d->map(c1), p2 = d->map(c2), p3 = d->map(to);
    const int n = d->segments(glm::length(p1 - p0) + glm::length(p2 - p1) + glm::length(p3 - p2));
    for (int i = 1; i <= n; ++i) {
        const float t = float(i) / float(n), u = 1 - t;
        d->add(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
    }
    return 0;
}

// The next character of UTF-8 text (U+FFFD for a broken sequence), advancing `at`.
uint32_t decodeUtf8(const std::string& text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    int extra = first < 0x80 ? 0 : (first >> 5) == 6 ? 1 : (first >> 4) == 14 ? 2 : (first >> 3) == 30 ? 3 : -1;
    if (extra < 0 || at + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
        ++at;
        return 0xFFFD;
    }
    uint32_t value = extra == 0 ? first : first & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(at + size_t(k)) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        value = (value << 6) | (byte(at + size_t(k)) & 0x3F);
    }
    at += size_t(extra) + 1;
    return value;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result(1);
    for (char c : text) {
        if (c == '\n') result.emplace_back();
        else if (c != '\r') result.back().push_back(c);
    }
    return result;
}

}  // namespace

TextFont fontFromName(const std::string& name, double pointSize) {
    TextFont font;
    font.pointSize = pointSize;
    std::string family = name, style;
    if (auto dash = name.find('-'); dash != std::string::npos) {
        family = name.substr(0, dash);
        style = name.substr(dash + 1);
    }
    // "HelveticaNeue" → "Helvetica Neue"
    std::string spaced;
    for (size_t i = 0; i < family.size(); ++i) {
        if (i > 0 && std::isupper(static_cast<unsigned char>(family[i])) &&
            std::islower(static_cast<unsigned char>(family[i - 1])))
            spaced.push_back(' ');
        spaced.push_back(family[i]);
    }
    font.family = spaced;
    font.bold = style.find("Bold") != std::string::npos || style.find("Black") != std::string::npos;
    font.italic = style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos;
    return font;
}

Metrics metrics(const TextFont& font) {
    auto& c = cache();
    std::lock_guard lock(c.lock);
    Metrics m;
    Face* face = c.face(font);
    if (!face) return m;
    const double scale = font.pointSize / kUnitsPerPoint;
    const auto& size = face->face->size->metrics;
    m.ascender = size.ascender * scale;
    m.descender = std::abs(size.descender * scale);
    m.lineHeight = size.height * scale;
    if (FT_Load_Char(face->face, 'x', FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&face->face->glyph->outline, &box);
        m.xHeight = box.yMax * scale;
    }
    return m;
}

std::vector<ShapeContour> outlines(const std::string& text, const TextFont& font, double flatness) {
    std::vector<ShapeContour> contours;
    if (text.empty() || !(font.pointSize > 0) || !std::isfinite(font.pointSize)) return contours;
    auto& c = cache();
    std::lock_guard lock(c.lock);
    Face* face = c.face(font);
    if (!face) return contours;
    const double scale = font.pointSize / kUnitsPerPoint;
    const double lineHeight = face->face->size->metrics.height * scale;
    FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    double baseline = 0;
    for (const auto& line : lines(text)) {
        // Runs of characters the font has, and runs it lacks, each shaped with the face that has them.
        std::vector<std::pair<Face*, std::pair<size_t, size_t>>> runs;
        for (size_t at = 0; at < line.size();) {
            size_t next = at;
            const uint32_t character = decodeUtf8(line, next);
            Face* use = face;
            if (character != 0xFFFD && FT_Get_Char_Index(face->face, character) == 0)
                if (Face* other = c.fallback(font, character)) use = other;
            if (!runs.empty() && runs.back().first == use && runs.back().second.second == at) runs.back().second.second = next;
            else runs.push_back({use, {at, next}});
            at = next;
        }
        double penX = 0, penY = 0;
        for (const auto& [runFace, range] : runs) {
            hb_buffer_t* buffer = hb_buffer_create();
            hb_buffer_add_utf8(buffer, line.c_str(), int(line.size()), unsigned(range.first), int(range.second - range.first));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(runFace->font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            for (unsigned i = 0; i < count; ++i) {
                if (info[i].codepoint != 0 &&
                    FT_Load_Glyph(runFace->face, info[i].codepoint, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
                    runFace->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                    Decomposer d{&contours, {penX + pos[i].x_offset * scale, baseline + penY + pos[i].y_offset * scale},
                                 scale, flatness};
                    FT_Outline_Decompose(&runFace->face->glyph->outline, &funcs, &d);
                }
                penX += pos[i].x_advance * scale;
                penY += pos[i].y_advance * scale;
            }
            hb_buffer_destroy(buffer);
        }
        baseline -= lineHeight;
    }
    // Degenerate contours (fewer than three points) carry no area.
    std::erase_if(contours, [](const ShapeContour& contour) { return contour.points.size() < 3; });
    return contours;
}

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        TextGeometry::setOutlineProvider(
            [](const std::string& text, const TextFont& font, double flatness) { return outlines(text, font, flatness); });
    });
}

}  // namespace pivora::TextOutlines
