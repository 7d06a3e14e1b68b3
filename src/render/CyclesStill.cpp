#include "render/CyclesStill.h"

#include "export/StillRenderError.h"
#include "platform/scenegraph/ImageData.h"
#include "render/SurfaceWelding.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUuid>

#include <nlohmann/json.hpp>
#include <tiffio.h>

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

namespace pivora {

namespace {

namespace fs = std::filesystem;

void check(const std::function<bool()>& isCancelled) {
    if (isCancelled && isCancelled()) throw StillRenderCancelled();
}

void writeBytes(const fs::path& file, const void* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out) throw StillRenderError::unsupported("Could not write \"" + file.filename().string() + "\" for Cycles.");
}

// Linear float RGBA, rows from the top.
void writeFloatTIFF(const fs::path& file, const ImageData& image) {
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (!tiff) throw StillRenderError::unsupported("Could not write \"" + file.filename().string() + "\" for Cycles.");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<float> row(size_t(image.width) * 4);
    bool ok = true;
    for (int y = 0; y < image.height && ok; ++y) {
        for (int x = 0; x < image.width * 4; ++x) {
            const size_t i = size_t(y) * size_t(image.width) * 4 + size_t(x);
            row[size_t(x)] = image.format == ImageData::Format::RGBA32F ? image.floats[i] : float(image.bytes[i]) / 255.f;
        }
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    if (!ok) throw StillRenderError::unsupported("Could not write \"" + file.filename().string() + "\" for Cycles.");
}

nlohmann::json lanes(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }
nlohmann::json lanes(const glm::ivec4& v) { return {v.x, v.y, v.z, v.w}; }

nlohmann::json matrixJSON(const glm::mat4& m) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : cyclesMatrixRows(m)) rows.push_back({row[0], row[1], row[2], row[3]});
    return rows;
}

nlohmann::json materialJSON(const StillRenderScene::Material& m) {
    const glm::vec4 b = m.videoBounds;
    return {{"color", lanes(m.color)},
            {"emission", lanes(m.emission)},
            {"surface", lanes(m.surface)},
            {"textures", lanes(m.textures)},
            {"wrapping", {m.wrapping.x, m.wrapping.y}},
            {"options", lanes(m.options)},
            {"normalTexture", m.detailTextures.x},
            {"normalStrength", m.detailScale.x},
            {"videoMatte", m.wrapping.z != 0},
            {"videoBounds", {b.x, 1 - b.w, b.z, 1 - b.y}}};
}

std::string grouped(long long value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return (value < 0 ? "-" : "") + text;
}

// At most two units, zero units dropped: "1m 5s", "1h 3m".
std::string duration(long long seconds) {
    const long long h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    std::vector<std::string> parts;
    if (h) parts.push_back(std::to_string(h) + "h");
    if (m) parts.push_back(std::to_string(m) + "m");
    if (s) parts.push_back(std::to_string(s) + "s");
    if (parts.size() > 2) parts.resize(2);
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " ") + p;
    return text;
}

bool validCounts(const CyclesStatus& s) {
    return s.phase == CyclesStatus::Phase::sampling && s.completedSamples && s.totalSamples && *s.totalSamples >= 1 &&
           *s.completedSamples >= 0 && *s.completedSamples <= *s.totalSamples;
}

std::string tail(const std::string& text, size_t count) { return text.size() <= count ? text : text.substr(text.size() - count); }

bool isUTF8(const std::string& s) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder.decode(QByteArrayView(s.data(), qsizetype(s.size()))));
    return !decoder.hasError();
}

}  // namespace

// ---- status ------------------------------------------------------------------------------------

std::optional<CyclesStatus> CyclesStatus::decode(const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto phase = json.find("phase"), stage = json.find("stage");
    if (phase == json.end() || stage == json.end() || !phase->is_string() || !stage->is_string()) return std::nullopt;
    CyclesStatus status;
    const std::string name = phase->get<std::string>();
    if (name == "preparing") status.phase = Phase::preparing;
    else if (name == "sampling") status.phase = Phase::sampling;
    else if (name == "denoising") status.phase = Phase::denoising;
    else if (name == "saving") status.phase = Phase::saving;
    else return std::nullopt;
    status.stage = stage->get<std::string>();
    auto integer = [&](const char* key, std::optional<long long>& into) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return true;
        if (!it->is_number_integer()) return false;
        into = it->get<long long>();
        return true;
    };
    if (!integer("completedSamples", status.completedSamples) || !integer("totalSamples", status.totalSamples)) return std::nullopt;
    if (const auto it = json.find("remainingSeconds"); it != json.end() && !it->is_null()) {
        if (!it->is_number()) return std::nullopt;
        status.remainingSeconds = it->get<double>();
    }
    return status;
}

std::string CyclesStatus::progressText() const {
    std::string text = validCounts(*this) ? grouped(*completedSamples) + " of " + grouped(*totalSamples) : stage;
    if (phase == Phase::sampling && remainingSeconds && std::isfinite(*remainingSeconds) && *remainingSeconds >= 1) {
        const std::string left = duration(std::llround(*remainingSeconds));
        if (!left.empty()) text += " \u30FB " + left;
    }
    return text;
}

std::optional<double> CyclesStatus::fraction() const {
    if (!validCounts(*this)) return std::nullopt;
    return std::min(0.99, double(*completedSamples) / double(*totalSamples));
}

// ---- job folder --------------------------------------------------------------------------------

std::array<std::array<float, 4>, 4> cyclesMatrixRows(const glm::mat4& m) {
    std::array<std::array<float, 4>, 4> rows{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[size_t(r)][size_t(c)] = m[c][r];
    return rows;
}

void writeCyclesJob(const StillRenderScene& captured, const fs::path& folder, long long samples, StillDenoisingQuality denoising,
                    const std::function<bool()>& isCancelled) {
    const StillRenderScene scene = weldCoincidentSurfaces(captured, isCancelled);
    for (size_t n = 0; n < scene.textures.size(); ++n) {
        check(isCancelled);
        if (scene.textures[n]) writeFloatTIFF(folder / ("texture-" + std::to_string(n) + ".tiff"), *scene.textures[n]);
    }
    if (scene.environment) writeFloatTIFF(folder / "environment.tiff", *scene.environment);
    nlohmann::json meshes = nlohmann::json::array();
    for (size_t n = 0; n < scene.meshes.size(); ++n) {
        check(isCancelled);
        const auto& mesh = scene.meshes[n];
        const std::string index = std::to_string(n);
        writeBytes(folder / ("vertices-" + index + ".bin"), mesh.vertices.data(), mesh.vertices.size() * sizeof(StillRenderScene::Vertex));
        writeBytes(folder / ("indices-" + index + ".bin"), mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
        nlohmann::json object = {{"name", mesh.name},
                                 {"material", mesh.material},
                                 {"vertices", mesh.vertices.size()},
                                 {"indices", mesh.indices.size()}};
        if (mesh.backVertices && mesh.backMaterial) {
            writeBytes(folder / ("back-vertices-" + index + ".bin"), mesh.backVertices->data(),
                       mesh.backVertices->size() * sizeof(StillRenderScene::Vertex));
            object["backMaterial"] = *mesh.backMaterial;
        }
        meshes.push_back(std::move(object));
    }
    nlohmann::json materials = nlohmann::json::array();
    for (const auto& material : scene.materials) materials.push_back(materialJSON(material));
    nlohmann::json lights = nlohmann::json::array();
    for (const auto& light : scene.lights)
        lights.push_back({{"position", lanes(light.position)}, {"direction", lanes(light.direction)}, {"color", lanes(light.color)}});
    const nlohmann::json description = {
        {"width", scene.width},
        {"height", scene.height},
        {"samples", samples},
        {"denoising", rawValue(denoising)},
        {"camera", matrixJSON(scene.cameraTransform)},
        {"projection", matrixJSON(scene.projection)},
        {"orthographic", scene.orthographic},
        {"focusDistance", scene.focusDistance},
        {"apertureRadius", scene.apertureRadius},
        {"apertureBladeCount", scene.apertureBladeCount},
        {"environment", lanes(scene.environmentColor)},
        {"environmentIntensity", scene.environmentIntensity},
        {"environmentTransform", matrixJSON(scene.environmentTransform)},
        {"environmentSpecularTransform", matrixJSON(scene.environmentSpecularTransform)},
        {"hasEnvironment", scene.environment != nullptr},
        {"meshes", std::move(meshes)},
        {"materials", std::move(materials)},
        {"textureCount", scene.textures.size()},
        {"lights", std::move(lights)}};
    const std::string text = description.dump();
    writeBytes(folder / "scene.json", text.data(), text.size());
}

// ---- running Blender ---------------------------------------------------------------------------

std::optional<fs::path> locateBlender() {
    std::vector<fs::path> candidates;
    const QString onPath = QStandardPaths::findExecutable("blender");
    if (!onPath.isEmpty()) candidates.emplace_back(onPath.toStdString());
    candidates.emplace_back("/usr/bin/blender");
    candidates.emplace_back("/usr/local/bin/blender");
    candidates.emplace_back((QDir::homePath() + "/.local/bin/blender").toStdString());
    candidates.emplace_back("/snap/bin/blender");
    return locateBlender(candidates);
}

std::optional<fs::path> locateBlender(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        const auto status = fs::status(candidate, error);
        if (!error && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_exec) != fs::perms::none)
            return candidate;
    }
    return std::nullopt;
}

fs::path requireBlender(const std::optional<fs::path>& found) {
    if (!found) throw StillRenderError::unsupported(blenderMissingSentence());
    return *found;
}

const std::string& blenderMissingSentence() {
    static const std::string sentence =
        "This experimental Cycles option needs Blender installed (the blender command). The self-contained Cycles "
        "integration is not part of this prototype.";
    return sentence;
}

const std::string& cyclesScriptMissingSentence() {
    static const std::string sentence = "The Cycles render script is missing from this build.";
    return sentence;
}

QImage runBlender(const StillRenderScene& scene, const fs::path& blender, const CyclesRunSettings& settings) {
    auto cancelled = [&] { return settings.cancel && settings.cancel->load(); };
    const std::string& script = cyclesStillScript();
    if (script.empty()) throw StillRenderError::unsupported(cyclesScriptMissingSentence());
    const fs::path folder = fs::temp_directory_path() /
                            ("PivoraStill-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw StillRenderError::unsupported("Could not create the Cycles job folder: " + error.message());
    struct Removal {
        fs::path folder;
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removal{folder};

    auto report = [&](const CyclesStatus& status) {
        if (settings.onStatus) settings.onStatus(status);
    };
    report({CyclesStatus::Phase::preparing, "Preparing scene for Cycles…", {}, {}, {}});
    writeCyclesJob(scene, folder, settings.samples, settings.denoising, cancelled);
    const fs::path scriptFile = settings.script.empty() ? folder / "StillCycles.py" : settings.script;
    if (settings.script.empty()) writeBytes(scriptFile, script.data(), script.size());
    if (cancelled()) throw StillRenderCancelled();

    std::vector<std::string> failures;
    for (const bool cpu : {false, true}) {
        if (cancelled()) throw StillRenderCancelled();
        for (const char* name : {"render.png", "progress"}) {
            fs::remove(folder / name, error);
            if (error) throw StillRenderError::unsupported("Could not clear the Cycles job folder: " + error.message());
        }
        report({CyclesStatus::Phase::preparing, cpu ? "Restarting Cycles on CPU…" : "Starting Cycles…", {}, {}, {}});
        if (settings.progress) settings.progress(0);
        const fs::path log = folder / (cpu ? "render-cpu.log" : "render-gpu.log");
        QProcess process;
        process.setProgram(QString::fromStdString(blender.string()));
        QStringList arguments{"--background", "--factory-startup", "--disable-autoexec", "--python-exit-code", "1",
                              "--python", QString::fromStdString(scriptFile.string()), "--",
                              QString::fromStdString(folder.string())};
        if (cpu) arguments << "--pivora-cpu";
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(QString::fromStdString(log.string()), QIODevice::Truncate);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(10000))
            throw StillRenderError::unsupported("Blender could not be started: " + process.errorString().toStdString());

        std::optional<CyclesStatus> last;
        double best = 0;
        auto poll = [&] {
            std::ifstream in(folder / "progress", std::ios::binary);
            if (!in) return;
            std::stringstream text;
            text << in.rdbuf();
            const auto status = CyclesStatus::decode(text.str());
            if (!status || status == last) return;
            last = status;
            report(*status);
            if (const auto f = status->fraction(); f && *f > best) {
                best = *f;
                if (settings.progress) settings.progress(best);
            }
        };
        while (process.state() != QProcess::NotRunning) {
            if (cancelled()) {
                process.terminate();
                if (!process.waitForFinished(3000)) {
                    process.kill();
                    process.waitForFinished(-1);
                }
                throw StillRenderCancelled();
            }
            poll();
            process.waitForFinished(150);
        }
        if (cancelled()) throw StillRenderCancelled();
        poll();

        const bool crashed = process.exitStatus() == QProcess::CrashExit;
        const int exitCode = crashed ? -1 : process.exitCode();
        QImage image;
        if (!crashed && exitCode == 0 && fs::exists(folder / "render.png")) {
            image.load(QString::fromStdString((folder / "render.png").string()));
            if (image.isNull()) throw StillRenderError::unsupported("The Cycles output image could not be decoded.");
            if (settings.progress) settings.progress(1.0);
            image = image.convertToFormat(QImage::Format_RGBA8888);
            if (image.width() != scene.width || image.height() != scene.height)
                image = image.scaled(scene.width, scene.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image;
        }
        std::string logText;
        {
            std::ifstream in(log, std::ios::binary);
            std::stringstream text;
            if (in) text << in.rdbuf();
            logText = in ? text.str() : std::string();
            if (!in || !isUTF8(logText)) logText = "Blender did not produce an image.";
        }
        failures.push_back(std::string("Cycles ") + (cpu ? "CPU" : "GPU") + " failed (exit " +
                           std::to_string(crashed ? process.exitCode() : exitCode) + ").\n" + tail(logText, 1200));
        if (cpu || !crashed) break;
    }
    std::string message;
    for (const auto& failure : failures) message += (message.empty() ? "" : "\n\n") + failure;
    throw StillRenderError::unsupported(message);
}

}  // namespace pivora
