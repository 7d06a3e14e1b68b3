// Keyed-archive forms of the export settings the document archive holds: `RenderConfig` (class
// "Pivora.RenderConfig") and `AspectRatio` ("Pivora.AspectRatio"). The settings stay free of the
// archive layer; these functions turn them into archive values and back. Call
// `registerExportArchiveClasses()` once before reading an archive that may hold them. Reading never
// fails: every unreadable key falls back to its default.
#pragma once

#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "platform/archive/ArchiveValue.h"

#include <memory>
#include <string>

namespace pivora {

class KeyedUnarchiver;

void registerExportArchiveClasses();

// The value under `key` of the object being read, with the archived export settings in it; coded
// objects of any other class read as nothing. Pass the result to the functions below.
ArchiveValue decodeExportValue(KeyedUnarchiver& coder, const std::string& key);

ArchiveValue archiveValue(const std::shared_ptr<RenderConfig>& config);
// None when the value is not an archived render configuration.
std::shared_ptr<RenderConfig> renderConfigFromArchiveValue(const ArchiveValue& value);

ArchiveValue archiveValue(const std::shared_ptr<AspectRatio>& aspect);
std::shared_ptr<AspectRatio> aspectRatioFromArchiveValue(const ArchiveValue& value);

}  // namespace pivora
