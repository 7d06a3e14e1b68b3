// ScreenContentEditing: what the sidebar's media section, the canvas's context menu and media drops
// call to read and change what one device screen shows, whether it is a device's primary screen or
// one of its additional screens. Conformers are observable, so the views that edit through this
// refresh when the screen announces a change. Main thread only; a screen whose document is gone
// answers empty and changes nothing.
#pragma once

#include "model/screens/DeviceScreenContentType.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Uuid.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class NotificationCenter;
class PivoraState;

class ScreenContentEditing {
public:
    struct EditingContext {
        std::shared_ptr<PivoraState> state;  // null once the document is gone
        double sceneTime = 0;                // seconds
    };

    virtual ~ScreenContentEditing() = default;

    virtual EditingContext editingContext() const = 0;
    virtual std::shared_ptr<NotificationCenter> notificationCenter() const = 0;
    virtual const DeviceScreenContentType& screenContents() const = 0;
    virtual Size contentSize() const = 0;
    // Moves the document's scene time, clamped into the movie.
    virtual void seek(double time) = 0;
    virtual std::optional<DeviceScreenContentUnit> currentContentUnit() const = 0;
    virtual std::vector<DeviceScreenContentUnit> contentUnits() const = 0;

    // Puts contents on the screen: placed at a time, or spread over the movie with the screen's other
    // clips. `location` says where the media came from ("drag and drop", "pasteboard", ...).
    virtual void setContent(const DeviceScreenContentType& content, double time, bool spread,
                            const std::string& location) = 0;
    // The same for files; files that are neither a movie nor a readable picture are skipped.
    virtual void setMediaFiles(const std::vector<std::string>& paths, double time, bool spread, bool generateColors,
                               bool withArtboard, const std::string& location) = 0;
    virtual void replaceContent(const Uuid& unitID, const DeviceScreenContentType& content,
                                const std::string& location) = 0;
    virtual void replaceContentWithFile(const Uuid& unitID, const std::string& path, const std::string& location) = 0;
};

}  // namespace pivora
