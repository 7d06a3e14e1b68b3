// The audio of a video clip in the sidebar: a "Mute" switch and, while the clip is not muted, a
// "Volume (%)" field. `MediaVideoAudioControls` works on two bindings and the field's drag
// callbacks and knows nothing of the document; `ScreenVideoAudioControls` binds it to one screen
// clip of the document, reading the clip afresh on every call so that an undo made elsewhere shows
// at once. A volume drag is applied live without undo and leaves one undo step when it ends; a typed
// value or a key step is one undo step of its own. Main thread only.
#pragma once

#include "model/screens/DeviceScreenContentUnit.h"
#include "util/Binding.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;

namespace pivora {

class InspectorField;
class InspectorGridView;
class PivoraState;

class MediaVideoAudioControls : public QWidget {
    Q_OBJECT
public:
    MediaVideoAudioControls(Binding<bool> muted, Binding<double> volumePercent, std::function<void()> willDrag,
                            std::function<void()> didEndDrag, QWidget* parent = nullptr);
    // Shows the bindings' values again (the volume row only while not muted).
    void refresh();
    QCheckBox* muteSwitch() const { return m_mute; }
    InspectorField* volumeField() const { return m_volume; }
    bool showsVolume() const;

private:
    Binding<bool> m_muted;
    Binding<double> m_volumePercent;
    QCheckBox* m_mute = nullptr;
    InspectorGridView* m_volumeRow = nullptr;
    InspectorField* m_volume = nullptr;
};

class ScreenVideoAudioControls : public QWidget {
    Q_OBJECT
public:
    ScreenVideoAudioControls(const std::shared_ptr<PivoraState>& state, DeviceScreenContentUnit unit,
                             QWidget* parent = nullptr);
    void refresh();
    MediaVideoAudioControls* controls() const { return m_controls; }
    // The clip as the document holds it now; the copy this view was built with once it is gone.
    DeviceScreenContentUnit currentUnit() const;

    bool isMuted() const;
    double volumePercent() const;
    void setMuted(bool muted);
    void setVolumePercent(double percent);
    void beginVolumeDrag();
    void endVolumeDrag();

private:
    std::weak_ptr<PivoraState> m_state;
    DeviceScreenContentUnit m_unit;
    std::optional<DeviceScreenContentUnit> m_volumeGestureOriginal;
    MediaVideoAudioControls* m_controls = nullptr;
};

}  // namespace pivora
