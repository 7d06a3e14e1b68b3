// Job JSON, as terminal jobs and links hand it over: the text goes through the coder's JSON entry
// (nesting bounded before parsing) and every member is then walked the way decoders read it.
#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

size_t walk(const nlohmann::json& root) {
    // Iterative, as a deep value must not be able to exhaust the fuzzer's own stack.
    size_t visited = 0;
    std::vector<const nlohmann::json*> pending{&root};
    while (!pending.empty()) {
        const nlohmann::json* value = pending.back();
        pending.pop_back();
        ++visited;
        if (value->is_structured())
            for (const auto& item : *value) pending.push_back(&item);
        else if (value->is_string())
            visited += value->get_ref<const std::string&>().size() > 0;
    }
    return visited;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const nlohmann::json job = pivora::parseJSONForDecoding(std::string_view(reinterpret_cast<const char*>(data), size));
        volatile size_t count = walk(job);
        (void)count;
        if (job.is_object() && job.contains("status") && job["status"].is_string()) (void)job["status"].get<std::string>();
    } catch (const pivora::DecodingError&) {
    } catch (const pivora::Error&) {
    }
    return 0;
}
