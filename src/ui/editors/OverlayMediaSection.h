// The media card of the selected image and video overlays: a preview of the media they share (the
// reduced picture, or the hover player of the video), else "N selected media overlays"; "Replace..."
// (an open panel), "Paste" and drops replace the media of every selected image item as one undo
// step ("Replace Media Overlay"). With a video among them, the "Mute" switch and "Volume (%)": a
// typed volume is one step ("Change Video Audio"), a drag one step when it ends and a mute toggle
// one step for all of them ("Change Video Volume"). Main thread only.
#pragma once

#include "model/overlays/Text2DUnit.h"
#include "platform/foundation/Uuid.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

class MediaContentCard;
class MediaVideoAudioControls;
class PivoraState;

class OverlayMediaSection : public QWidget {
    Q_OBJECT
public:
    OverlayMediaSection(const std::shared_ptr<PivoraState>& state, std::set<Uuid> unitIDs, QWidget* parent = nullptr);
    void refresh();

    std::vector<Text2DUnit> selectedMediaOverlays() const;
    std::vector<Text2DUnit> selectedVideoOverlays() const;

    bool isMuted() const;
    double volumePercent() const;
    void setMuted(bool muted);
    void setVolumePercent(double percent);
    void beginVolumeGesture();
    void endVolumeGesture();

    // Replaces the selected items' media with the first usable file; false (and a beep) when none is.
    bool replaceWithFiles(const QStringList& paths);
    bool replaceWithImage(const QImage& image, const std::string& name);

    MediaContentCard* card() const { return m_card; }
    MediaVideoAudioControls* audioControls() const { return m_audio; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::weak_ptr<PivoraState> m_state;
    std::set<Uuid> m_unitIDs;
    std::optional<std::vector<Text2DUnit>> m_volumeGestureOriginal;
    MediaContentCard* m_card = nullptr;
    MediaVideoAudioControls* m_audio = nullptr;
};

}  // namespace pivora
