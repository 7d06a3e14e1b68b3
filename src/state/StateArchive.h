// Writing a document state as a keyed archive. Reading is `PivoraState::unarchive`, which takes
// LZFSE-compressed or raw bytes.
//
// Saving a document takes a snapshot instead: record the state with a RecordingContext on the main
// thread (`context.record(state)`, then `finishRecording()`) and make the archive later on the save
// thread (`context.archivedData(record)`). The state hands every coded value to the recording as a
// private copy, so the JSON is made on the save thread and later edits never reach the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pivora {

class PivoraState;

// The uncompressed keyed archive with the state as its root object; the JSON of coded values is
// made at once. Throws pivora::Error when the archive cannot be written.
std::vector<uint8_t> archivedStateData(const std::shared_ptr<PivoraState>& state);

}  // namespace pivora
