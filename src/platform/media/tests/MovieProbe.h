// Reads back written movies with the ffprobe and ffmpeg command-line tools: stream facts as
// key/value pairs and single decoded frames as RGBA bytes. For tests only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pivora::testing {

inline std::string runCapturing(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string quoted(const std::string& path) {
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Facts of the first stream of a kind ("v" or "a") and of the file: codec_name, pix_fmt,
// r_frame_rate, nb_read_frames, color_primaries, color_transfer, color_space, width, height,
// codec_tag_string, duration (of the file, under "format.duration"), format_name.
inline std::map<std::string, std::string> probeStream(const std::string& path, const char* kind = "v") {
    const std::string command = std::string("ffprobe -v error -count_frames -select_streams ") + kind +
                                ":0 -show_entries stream=codec_name,pix_fmt,r_frame_rate,nb_read_frames,"
                                "color_primaries,color_transfer,color_space,width,height,codec_tag_string,profile"
                                " -show_entries format=duration,format_name -of default=noprint_wrappers=1 " +
                                quoted(path) + " 2>/dev/null";
    std::map<std::string, std::string> facts;
    std::istringstream lines(runCapturing(command));
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        if (key == "duration" || key == "format_name") key = "format." + key;
        facts.emplace(key, line.substr(eq + 1));
    }
    return facts;
}

// Frame `index` of the first video stream, decoded to RGBA (width × height × 4 bytes); empty when
// there is no such frame.
inline std::vector<std::uint8_t> decodeFrame(const std::string& path, int index) {
    const std::string command = "ffmpeg -v error -i " + quoted(path) + " -vf 'select=eq(n\\," + std::to_string(index) +
                                ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt rgba - 2>/dev/null";
    const std::string bytes = runCapturing(command);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace pivora::testing
