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

namespace pivora {

void registerExportArchiveClasses();

ArchiveValue archiveValue(const std::shared_ptr<RenderConfig>& config);
// None when the value is not an archived render configuration.
std::shared_ptr<RenderConfig> renderConfigFromArchiveValue(const ArchiveValue& value);

ArchiveValue archiveValue(const std::shared_ptr<AspectRatio>& aspect);
std::shared_ptr<AspectRatio> aspectRatioFromArchiveValue(const ArchiveValue& value);

}  // namespace pivora
