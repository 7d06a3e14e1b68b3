// The environment object of old documents (archived as "Pivora.Environment"): a name, the URL of
// an environment map file and an optional picture. Documents are only ever read into it, so that
// the document decoder can turn it into today's environment contents, which name a built-in
// environment by the file name of the old map. Nothing writes it into new documents; its encoding
// exists for round trips in tests.
#pragma once

#include "model/materials/MaterialContents.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/KeyedCodable.h"

#include <optional>
#include <string>

namespace pivora {

class LegacyEnvironment final : public KeyedCodable {
public:
    std::string name = "Environment";
    std::optional<ArchivedUrl> url;
    std::optional<ArchivedImage> image;

    // Writes "name" always, "url" and "image" only when set.
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    // A missing or mistyped value keeps its default.
    void initWithCoder(KeyedUnarchiver& coder) override;

    // Environment-preset contents (every other settings value at its default) whose preset id is
    // the last path component of `url`, or "ref.hdr" without one. The id is not checked against
    // the catalogue: an unknown id simply shows no environment.
    MaterialContents makeEnvironmentContents() const;
};

}  // namespace pivora
