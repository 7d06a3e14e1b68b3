#include "ui/editors/MediaCards.h"

#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "scene/devices/ScreenContentEditing.h"
#include "state/PivoraState.h"
#include "ui/editors/DownsampledScreenImage.h"
#include "ui/editors/HoverVideoPreview.h"
#include "ui/shell/ShellAnalytics.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pivora {

namespace {

const QStringList& imageSuffixes() {
    static const QStringList suffixes{"png", "jpg", "jpeg", "tif", "tiff", "webp", "gif", "bmp", "heic", "avif"};
    return suffixes;
}

const QStringList& movieSuffixes() {
    static const QStringList suffixes{"mp4", "mov", "m4v", "webm", "mkv"};
    return suffixes;
}

}  // namespace

// ---- MediaContentCard --------------------------------------------------------------------------

MediaContentCard::MediaContentCard(QWidget* parent) : QFrame(parent) {
    setObjectName("mediaCard");
    setAcceptDrops(true);
    setFixedWidth(210);
    setStyleSheet("#mediaCard{border:1px solid palette(mid);border-radius:8px;}");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    m_preview = new QLabel(this);
    m_preview->setObjectName("mediaPreview");
    m_preview->setFixedSize(194, 120);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet("background:rgba(127,127,127,30);border-radius:6px;");
    column->addWidget(m_preview);
    // The picture and video previews lie over the preview box; one of the three shows.
    m_image = new DownsampledScreenImage(6, m_preview);
    m_image->setGeometry(m_preview->rect());
    m_image->hide();
    m_video = new HoverVideoPreview(m_preview);
    m_video->setGeometry(m_preview->rect());
    m_video->hide();
    m_caption = new QLabel(this);
    m_caption->setObjectName("mediaCaption");
    m_caption->setWordWrap(true);
    column->addWidget(m_caption);
    auto* buttons = new QHBoxLayout;
    m_choose = new QPushButton("Choose…", this);
    m_choose->setToolTip("Choose images or videos for this screen");
    m_paste = new QPushButton("Paste", this);
    m_paste->setToolTip("Paste an image from the clipboard");
    buttons->addWidget(m_choose);
    buttons->addWidget(m_paste);
    column->addLayout(buttons);
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    connect(m_paste, &QPushButton::clicked, this, [this] { paste(); });
}

QStringList MediaContentCard::mediaFileFilters() {
    QStringList patterns;
    for (const auto& suffix : imageSuffixes() + movieSuffixes()) patterns << "*." + suffix;
    return {"Images and movies (" + patterns.join(' ') + ")"};
}

bool MediaContentCard::isMediaFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return imageSuffixes().contains(suffix) || movieSuffixes().contains(suffix);
}

void MediaContentCard::setImagePreview(const ImageRef& image, const QString& caption) {
    m_video->hide();
    if (!image || image->isNull()) {
        m_image->hide();
        m_preview->setText("No media");
    } else {
        m_preview->setText(QString());
        m_image->setImage(image);
        m_image->show();
    }
    m_caption->setText(caption);
}

void MediaContentCard::setVideoPreview(const std::string& path, std::optional<ScreenVideoHold::Endpoint> heldEndpoint,
                                       std::optional<double> clipDuration, const QString& caption) {
    m_image->hide();
    m_preview->setText(QString());
    m_video->show();
    m_video->setClip(path, heldEndpoint, clipDuration);
    m_caption->setText(caption);
}

void MediaContentCard::choose() {
    // A free-standing panel: the sidebar stays usable while it is open.
    auto* panel = new QFileDialog(window(), "Choose Media Files");
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilters(mediaFileFilters());
    QPointer<MediaContentCard> self = this;
    connect(panel, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
        if (self && !files.isEmpty()) emit self->filesChosen(files);
    });
    panel->open();
}

void MediaContentCard::paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            emit imagePasted(image);
            return;
        }
    }
    if (data && data->hasUrls()) {
        QStringList files;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && isMediaFile(url.toLocalFile())) files << url.toLocalFile();
        if (!files.isEmpty()) {
            emit filesChosen(files);
            return;
        }
    }
    // Nothing readable: a beep, no change.
    QApplication::beep();
}

void MediaContentCard::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void MediaContentCard::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    emit filesChosen(files);
}

// ---- ScreenContentMediaSection -----------------------------------------------------------------

namespace {

std::string localVideoPath(const std::string& videoURL) {
    const QUrl url(QString::fromStdString(videoURL));
    return url.isLocalFile() ? url.toLocalFile().toStdString() : videoURL;
}

QString videoCaption(const std::string& videoURL) {
    return QUrl(QString::fromStdString(videoURL)).fileName();
}

}  // namespace

ScreenContentMediaSection::ScreenContentMediaSection(const std::shared_ptr<ScreenContentEditing>& screen, QWidget* parent)
    : QWidget(parent), m_screen(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_card = new MediaContentCard(this);
    column->addWidget(m_card);
    connect(m_card, &MediaContentCard::filesChosen, this, [this](const QStringList& files) { applyMediaFiles(files); });
    connect(m_card, &MediaContentCard::imagePasted, this,
            [this](const QImage& image) { applyImage(image, "Pasted Image"); });
    refresh();
}

void ScreenContentMediaSection::refresh() {
    auto screen = m_screen.lock();
    if (!screen) return;
    // The clip under the playhead; between clips, the video whose first or last frame is held there;
    // without clips, what the screen shows.
    const auto current = screen->currentContentUnit();
    if (current) {
        if (const auto* video = current->content.asVideo()) {
            m_card->setVideoPreview(localVideoPath(video->videoURL), std::nullopt, current->duration,
                                    videoCaption(video->videoURL));
            return;
        }
    } else if (const auto context = screen->editingContext(); context.state) {
        const auto units = screen->contentUnits();
        if (const auto hold = screenVideoHold(units, context.sceneTime, context.state->totalDuration())) {
            for (const auto& unit : units) {
                const auto* video = unit.id == hold->unitID ? unit.content.asVideo() : nullptr;
                if (!video) continue;
                m_card->setVideoPreview(localVideoPath(video->videoURL), hold->endpoint, unit.duration,
                                        videoCaption(video->videoURL));
                return;
            }
        }
    }
    const DeviceScreenContentType contents = current ? current->content : screen->screenContents();
    if (const auto* image = contents.asImage())
        m_card->setImagePreview(image->image, QString::fromStdString(image->sourceName.value_or("Image")));
    else if (const auto* video = contents.asVideo())
        m_card->setVideoPreview(localVideoPath(video->videoURL), std::nullopt, std::nullopt, videoCaption(video->videoURL));
    else
        m_card->setImagePreview(nullptr, "Drop an image or video here");
}

bool ScreenContentMediaSection::applyMediaFiles(const QStringList& paths) {
    auto screen = m_screen.lock();
    if (!screen) return false;
    std::vector<std::string> files;
    for (const QString& path : paths) files.push_back(path.toStdString());
    const auto before = screen->contentUnits();
    // One file takes the place of the clip under the playhead; otherwise the files become clips
    // spread over the movie with the screen's others (a first long video may lengthen the movie).
    const auto current = files.size() == 1 ? screen->currentContentUnit() : std::nullopt;
    if (current) screen->replaceContentWithFile(current->id, files.front(), "screen_sidebar");
    else screen->setMediaFiles(files, screen->editingContext().sceneTime, true, true, false, "screen_sidebar");
    const bool changed = screen->contentUnits() != before;
    if (!changed) {
        // Nothing readable among the files: a beep, no change.
        QApplication::beep();
        return false;
    }
    refresh();
    return true;
}

void ScreenContentMediaSection::applyImage(const QImage& image, const std::string& sourceName) {
    auto screen = m_screen.lock();
    if (!screen || image.isNull()) return;
    auto content = DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(image), sourceName, true));
    if (auto current = screen->currentContentUnit()) screen->replaceContent(current->id, content, "screen_sidebar");
    else screen->setContent(content, screen->editingContext().sceneTime, true, "screen_sidebar");
    refresh();
}

}  // namespace pivora
