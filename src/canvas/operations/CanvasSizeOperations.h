// The canvas's shape and the stills taken of it: choosing a preset or a custom size, flipping the
// aspect, the title the canvas size chooser shows, the multiplier that holds the canvas frame at the
// aspect, the pixel size of a snapshot, and sets of snapshots (one still per preset of a category,
// written into one folder). Main thread only.
#pragma once

#include "export/SnapshotConfig.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QImage;

namespace pivora {

class AspectRatio;
class PivoraState;
enum class AspectCategory : std::int64_t;

// Stores the aspect as one undo step "Change Aspect Ratio".
void selectAspectRatio(PivoraState& state, const std::shared_ptr<AspectRatio>& aspect);

// A custom size typed as "WIDTHxHEIGHT" (10 to 20000 each). None (cancelled) changes nothing and
// answers false. Throws pivora::Error with the sentence the prompt shows for text that is not such
// a size; nothing changes then either.
bool chooseCustomSize(PivoraState& state, const std::optional<std::string>& text);
inline constexpr const char* kCustomSizePromptMessage = "Custom Size";
inline constexpr const char* kCustomSizePromptInformative = "(width)x(height)";
inline constexpr const char* kCustomSizePromptDefault = "2000x1000";

// The chooser's title: the preset's name for a built-in preset, "Custom..." for anything else
// (a flipped preset included).
std::string aspectChooserTitle(const AspectRatio& aspect);

// Width ÷ height of the canvas frame (exchanged when flipped); 1 without a usable aspect.
double aspectMultiplier(const AspectRatio* aspect);

// Turns the document's aspect by 90 degrees in place; answers the new `flipped`.
bool flipAspect(PivoraState& state);

// The pixel size of a still of the settings' resolution for the document's aspect.
std::pair<double, double> snapshotSize(const PivoraState& state, const SnapshotConfig& settings);

// The settings a still of the canvas uses: the document's (or the saved defaults), the path tracer
// for screen lighting, and the real-time renderer whenever the rendered view is off.
SnapshotConfig clipboardSnapshotConfig(const PivoraState& state);

// After the user chose still settings in the save panel: they become the document's, and with the
// rendered view on, rendered-view exports follow whether the path tracer was chosen. Returns the
// settings to render with (the path tracer for screen lighting, whatever was chosen).
SnapshotConfig acceptSnapshotSettings(PivoraState& state, const SnapshotConfig& chosen);

// The file name of a preset's still in a set: its snapshot file name or the first five characters of
// its name, " - " and the suffix when there is one, ".png".
std::string snapshotFileName(const AspectRatio& preset, const std::optional<std::string>& suffix);

// One still per built-in preset of the category, written as PNG into the folder. `makeSnapshot` is
// asked for each preset's size in turn and answers the picture or throws pivora::Error. Every
// preset is tried; the first failure is returned (none when all were written). An empty category
// writes nothing and returns none.
struct AspectSnapshotSetResult {
    int written = 0;
    int finished = 0;
    std::optional<std::string> firstError;
};
AspectSnapshotSetResult saveAspectSnapshotSet(AspectCategory category, const std::filesystem::path& folder,
                                              const std::optional<std::string>& suffix,
                                              const std::function<QImage(int width, int height)>& makeSnapshot);

// The rendered view is on and the document neither renders nor presents.
bool isRenderedViewActive(const PivoraState& state);
// Switches the rendered view off when it is active, or on when `canStart` (the path tracer starts on
// this machine) and the document is neither rendering nor presenting; false (nothing changed) otherwise.
bool toggleRenderedView(PivoraState& state, bool canStart);
inline constexpr const char* kCinemaToolTip =
    "Pivora Cinema could not start its path tracer on this computer.";
inline constexpr const char* kCinemaToggleToolTip = "Rendered View";

}  // namespace pivora
