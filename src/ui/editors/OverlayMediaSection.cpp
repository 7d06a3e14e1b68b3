#include "ui/editors/OverlayMediaSection.h"

#include "model/overlays/Text2DUnit.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "platform/media/MediaAsset.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "ui/editors/MediaCards.h"
#include "ui/editors/VideoAudioControls.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

float audioVolume(const Text2DUnit& unit) {
    if (!unit.overlayVideoAudio) return 1;
    const float volume = unit.overlayVideoAudio->volume;
    return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

std::vector<Text2DUnit> itemsWithIDs(const PivoraState& state, const std::vector<Text2DUnit>& wanted) {
    std::vector<Text2DUnit> found;
    for (const auto& unit : state.values().text2DUnits)
        for (const auto& w : wanted)
            if (w.id == unit.id) found.push_back(unit);
    return found;
}

}  // namespace

OverlayMediaSection::OverlayMediaSection(const std::shared_ptr<PivoraState>& state, std::set<Uuid> unitIDs,
                                         QWidget* parent)
    : QWidget(parent), m_state(state), m_unitIDs(std::move(unitIDs)) {
    setObjectName("overlayMediaSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_card = new MediaContentCard(this);
    m_card->chooseButton()->setText("Replace...");
    m_card->chooseButton()->setToolTip("Replace the media of the selected overlays");
    column->addWidget(m_card);
    connect(m_card, &MediaContentCard::filesChosen, this, [this](const QStringList& files) { replaceWithFiles(files); });
    connect(m_card, &MediaContentCard::imagePasted, this,
            [this](const QImage& image) { replaceWithImage(image, "Pasted Image"); });
    m_audio = new MediaVideoAudioControls({[this] { return isMuted(); }, [this](const bool& m) { setMuted(m); }},
                                          {[this] { return volumePercent(); },
                                           [this](const double& p) { setVolumePercent(p); }},
                                          [this] { beginVolumeGesture(); }, [this] { endVolumeGesture(); }, this);
    column->addWidget(m_audio);
    refresh();
}

std::vector<Text2DUnit> OverlayMediaSection::selectedMediaOverlays() const {
    std::vector<Text2DUnit> media;
    auto state = m_state.lock();
    if (!state) return media;
    for (const auto& unit : state->values().text2DUnits)
        if (m_unitIDs.count(unit.id) && unit.contentKind == Text2DContentKind::image) media.push_back(unit);
    return media;
}

std::vector<Text2DUnit> OverlayMediaSection::selectedVideoOverlays() const {
    auto media = selectedMediaOverlays();
    std::erase_if(media, [](const Text2DUnit& unit) { return !unit.isVideoOverlay(); });
    return media;
}

void OverlayMediaSection::refresh() {
    const auto media = selectedMediaOverlays();
    const bool shared = !media.empty() && std::all_of(media.begin(), media.end(), [&](const Text2DUnit& unit) {
        return unit.imageRevision == media.front().imageRevision;
    });
    bool previewed = false;
    if (shared) {
        const auto& first = media.front();
        auto state = m_state.lock();
        auto store = state ? state->overlayMedia() : nullptr;
        if (first.overlayVideo) {
            const auto file = store ? store->materialisedVideoFile(first.overlayVideo->id.uuidString()) : std::nullopt;
            if (file) {
                m_card->setVideoPreview(*file, std::nullopt, std::nullopt,
                                        QString::fromStdString(first.overlayVideo->sourceName));
                previewed = true;
            }
        } else if (first.imageData) {
            QImage image;
            image.loadFromData(first.imageData->data(), int(first.imageData->size()));
            if (!image.isNull()) {
                m_card->setImagePreview(makeImageRef(image), QString::fromStdString(first.imageName.value_or("Image")));
                previewed = true;
            }
        }
    }
    if (!previewed)
        m_card->setImagePreview(nullptr, QString("%1 selected media overlays").arg(qlonglong(media.size())));
    const bool video = !selectedVideoOverlays().empty();
    m_audio->setVisible(video);
    if (video) m_audio->refresh();
}

bool OverlayMediaSection::isMuted() const {
    for (const auto& unit : selectedVideoOverlays())
        if (unit.overlayVideoAudio && !unit.overlayVideoAudio->muted) return false;
    return true;
}

double OverlayMediaSection::volumePercent() const {
    const auto videos = selectedVideoOverlays();
    if (videos.empty()) return 100;
    return double(audioVolume(videos.front())) * 100;
}

void OverlayMediaSection::setVolumePercent(double percent) {
    auto state = m_state.lock();
    if (!state) return;
    std::set<Uuid> targets;
    for (const auto& unit : m_volumeGestureOriginal ? *m_volumeGestureOriginal : selectedVideoOverlays())
        targets.insert(unit.id);
    const float volume = std::isfinite(percent) ? std::clamp(float(percent / 100), 0.0f, 1.0f) : 1.0f;
    state->setOverlayVideoAudio(targets,
                                m_volumeGestureOriginal ? std::nullopt : std::optional<std::string>("Change Video Audio"),
                                false, volume);
    refresh();
}

void OverlayMediaSection::setMuted(bool muted) {
    auto state = m_state.lock();
    if (!state) return;
    const auto before = selectedVideoOverlays();
    // Each item keeps its own volume; the whole toggle is one step.
    for (const auto& unit : before) state->setOverlayVideoAudio({unit.id}, std::nullopt, muted, audioVolume(unit));
    state->registerOverlayVideoVolumeUndo(before, itemsWithIDs(*state, before));
    refresh();
}

void OverlayMediaSection::beginVolumeGesture() { m_volumeGestureOriginal = selectedVideoOverlays(); }

void OverlayMediaSection::endVolumeGesture() {
    if (!m_volumeGestureOriginal) return;
    const auto before = *m_volumeGestureOriginal;
    m_volumeGestureOriginal.reset();
    if (auto state = m_state.lock()) state->registerOverlayVideoVolumeUndo(before, itemsWithIDs(*state, before));
}

void OverlayMediaSection::hideEvent(QHideEvent* event) {
    // A drag still running when the controls go away ends with its undo step.
    endVolumeGesture();
    QWidget::hideEvent(event);
}

bool OverlayMediaSection::replaceWithFiles(const QStringList& paths) {
    auto state = m_state.lock();
    if (!state) return false;
    std::set<Uuid> targets;
    for (const auto& unit : selectedMediaOverlays()) targets.insert(unit.id);
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        Text2DUnit media;
        media.contentKind = Text2DContentKind::image;
        media.imageName = QFileInfo(path).fileName().toStdString();
        QImage image;
        if (image.loadFromData(bytes)) {
            media.imageData = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
            media.imageWidth = image.width();
            media.imageHeight = image.height();
        } else {
            try {
                const auto asset = MediaAsset::open(path.toStdString());
                if (!asset->hasVideo()) continue;
                EmbeddedOverlayVideo video;
                video.bytes.assign(bytes.begin(), bytes.end());
                video.sourceName = QFileInfo(path).fileName().toStdString();
                video.filenameExtension = QFileInfo(path).suffix().toLower().toStdString();
                const Size size = asset->presentationSize();
                video.width = size.width;
                video.height = size.height;
                video.sourceStart = std::isfinite(asset->videoTrackStart()) ? asset->videoTrackStart() : 0;
                video.sourceEnd =
                    std::isfinite(asset->videoTrackEnd()) ? asset->videoTrackEnd() : asset->duration().seconds();
                media.overlayVideo = video;
                media.imageWidth = size.width;
                media.imageHeight = size.height;
            } catch (const std::exception& error) {
                logDebug(std::string("overlay media: ") + error.what());
                continue;
            }
        }
        if (state->replaceOverlayMedia(targets, media)) {
            refresh();
            return true;
        }
    }
    QApplication::beep();
    return false;
}

bool OverlayMediaSection::replaceWithImage(const QImage& image, const std::string& name) {
    auto state = m_state.lock();
    if (!state || image.isNull()) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Text2DUnit media;
    media.contentKind = Text2DContentKind::image;
    media.imageName = name;
    media.imageData = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    media.imageWidth = image.width();
    media.imageHeight = image.height();
    std::set<Uuid> targets;
    for (const auto& unit : selectedMediaOverlays()) targets.insert(unit.id);
    const bool replaced = state->replaceOverlayMedia(targets, media);
    if (replaced) refresh();
    return replaced;
}

}  // namespace pivora
