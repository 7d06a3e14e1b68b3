// DeviceScreenServices: what a device's primary-screen code asks of the subsystems around it that
// own their own state: browser chrome, the simulated-desktop compositor, screen scroll and the
// screencast of a connected phone, the screen-content timeline, the canvas, the GPU and the file
// chooser that relinks a moved video. Each subsystem (or the application) installs an implementation
// that overrides what it owns; every default here is the answer of a system where that subsystem
// shows nothing: no browser chrome, no desktop, no timeline content, no canvas to redraw.
//
// One process-wide instance serves every device unless a device is given its own (tests do this to
// watch the calls). Main thread only.
#pragma once

#include "model/screens/DeviceScreenContentPresentationMode.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Device;

class DeviceScreenServices {
public:
    virtual ~DeviceScreenServices() = default;

    // The instance devices use when they have none of their own; never null.
    static std::shared_ptr<DeviceScreenServices> shared();
    static void setShared(std::shared_ptr<DeviceScreenServices> services);

    // ---- browser window chrome ----
    virtual bool hasBrowserPresentation(const Device&) const { return false; }
    // Rebuilds the chrome for the device's browser settings and capture size.
    virtual void updateBrowserPresentation(Device&) {}

    // ---- simulated desktop ----
    // By default the device's own desktop compositor (scene/desktop/DeviceDesktopScreen.h).
    // Recomposes the desktop on the primary screen when one applies.
    virtual void updateDesktopScreen(Device&);
    virtual void setDesktopPresentation(Device&, const std::optional<ScreenVideoPresentation>&);
    // Puts back the screen material's shader hooks from before desktop compositing and forgets the
    // compositor's presentation.
    virtual void restoreDesktopModifiers(Device&);
    virtual void resetDesktopCompositor(Device&);
    // True when the content-window renderer draws the still on this device and owns its scroll.
    virtual bool contentWindowOwnsScroll(const Device&) const { return false; }

    // ---- screen scroll and screencast ----
    // By default the device's own scroll code (Device::setupScreenScroll, Device::applyScreenScroll).
    virtual void setupScreenScroll(Device&, int64_t generation, bool deferFollowUp, Size contentSize);
    virtual void applyScreenScroll(Device&, double scroll);
    // By default the device's own screencast stop (Device::stopScreencast).
    virtual void stopScreencast(Device&);

    // ---- screen-content timeline ----
    // By default the device's own primary-screen timeline (DeviceScreenContentTimeline).
    // The id of the primary screen's unit at the current time, read under the timeline's lock.
    virtual std::optional<Uuid> activeScreenContentUnitID(const Device&) const;
    virtual void clearScreenContentTimelines(Device&);
    virtual void relinkMissingScreenMedia(Device&) {}
    // Loads the device's stored primary-screen units into its timeline.
    virtual void reloadScreenContentTimelines(Device&);
    // Shows the device's timeline contents at a time in a presentation mode.
    virtual void applyScreenContents(Device&, double time, DeviceScreenContentPresentationMode mode);

    // ---- canvas and GPU ----
    virtual void requestCanvasRedraw(Device&) {}
    // The screen video changed: the canvas announces the appearance change a second later.
    virtual void screenVideoDidChange(Device&) {}
    // Identity of the canvas's GPU context; textures made on another are not used on the canvas.
    virtual std::optional<uint64_t> canvasGPUIdentity() const { return std::nullopt; }
    // Largest side of a texture the canvas accepts.
    virtual int maximumTextureSize() const { return 16384; }

    // ---- files ----
    // A video file that is missing at `path`: where it went (followed into the template library, or
    // chosen by the user in a file chooser limited to video and audio files); none when not found.
    virtual std::optional<std::string> locateMissingFile(const std::string& /*path*/) { return std::nullopt; }
};

}  // namespace pivora
