// What files dropped on the canvas and the clipboard's contents pasted onto it become: media on the
// device screen under the pointer (or on the selected device's screen for a paste), the scene
// background when dropped beside the devices, or a hint for design files that come in another way.
//
// Everything a file becomes is read first. A file that cannot be read (a folder, a missing file, a
// text file named like a picture, a cut-short movie, a picture too large to read) throws
// pivora::Error with one sentence for the user and changes nothing. Main thread only.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/scenegraph/HitTest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Device;
class Node;
class PivoraState;
class StateDevice;

// The alert shown for a design file dropped on a device.
inline constexpr const char* kSketchDropMessage =
    "To import a Sketch artboard, select the artboard in Sketch, then go to Plugins > Pivora";
inline constexpr const char* kSketchDropButton = "Aaah, got it. Thanks!";

// Where on the devices a drop landed: the device, and one of its additional screens when the point
// is on it (none: the main screen).
struct DropTarget {
    std::shared_ptr<Device> device;
    std::optional<std::string> screenID;
};

// The nearest hit below the scene's "Device Scene" node at a point of the view (x right, y down in
// pixels), none when nothing is hit there, when the hit is a shadow or the scene has no such node.
std::optional<HitTestResult> deviceHitAtDropPoint(const std::shared_ptr<Node>& sceneRoot, const Node& pointOfView,
                                                  const Viewport& viewport, const Point& point);
// The shown device owning the hit node, and the additional screen the node belongs to.
std::optional<DropTarget> dropTargetForHit(const HitTestResult& hit, const std::vector<std::shared_ptr<Device>>& devices);

enum class FileDropOutcome { screenMedia, sceneBackground, sketchHint, ignored };

// One dropped file. With a target the file must be screen media (a movie, a GIF or a picture) and
// lands on that screen as one undo step; a design file gives `sketchHint`. Without a target a
// picture or a movie becomes the scene background. Throws pivora::Error for files that cannot be
// read or used (see the top of this file).
FileDropOutcome performFileDrop(PivoraState& state, const std::string& path, const std::optional<DropTarget>& target);

// The scene background shows the picture or plays the movie of the file. Throws pivora::Error.
void setSceneBackgroundFromFile(PivoraState& state, const std::string& path);

// What the clipboard offers, as the canvas reads it.
struct PasteboardContents {
    std::optional<std::string> fileURL;              // a copied file
    std::optional<std::vector<std::uint8_t>> image;  // encoded picture bytes (PNG, TIFF, ...)
    std::optional<std::string> url;                  // a copied link
    std::optional<std::string> text;
};

enum class PasteOutcome { screenContent, webAddress, nothing };

// Paste onto the canvas: a copied picture or movie file, else a picture, becomes the content of the
// target screen (the selected device, else the first shown device that is not a prop; its selected
// additional screen, else its main screen). A web address answers `webAddress`: showing web pages
// on screens is the browser screens' work, which this build does not include. A selected prop
// takes nothing. Throws pivora::Error when the only usable item cannot be read.
PasteOutcome pasteOntoCanvas(PivoraState& state, const PasteboardContents& contents);

// The pasted picture becomes the scene background; false when the clipboard holds no picture.
// Throws pivora::Error for picture bytes that do not decode.
bool pasteSceneBackground(PivoraState& state, const PasteboardContents& contents);

// The sentence for a web address pasted while web pages cannot be shown on screens.
const std::string& webAddressPasteUnavailableSentence();

}  // namespace pivora
