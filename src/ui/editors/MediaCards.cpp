#include "ui/editors/MediaCards.h"

#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "scene/devices/Device.h"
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

void MediaContentCard::setPreview(const QImage& image, const QString& caption) {
    if (image.isNull())
        m_preview->setText("No media");
    else
        m_preview->setPixmap(QPixmap::fromImage(
            image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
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

ScreenContentMediaSection::ScreenContentMediaSection(const std::shared_ptr<Device>& device, QWidget* parent)
    : QWidget(parent), m_device(device) {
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
    auto device = m_device.lock();
    if (!device) return;
    const auto& contents = device->screenContents();
    if (const auto* image = contents.asImage()) {
        m_card->setPreview(image->image ? *image->image : QImage(),
                           QString::fromStdString(image->sourceName.value_or("Image")));
    } else if (const auto* video = contents.asVideo()) {
        const QImage poster = device->currentScreenImage() ? *device->currentScreenImage() : QImage();
        m_card->setPreview(poster, QUrl(QString::fromStdString(video->videoURL)).fileName());
    } else {
        m_card->setPreview(QImage(), "Drop an image or video here");
    }
}

bool ScreenContentMediaSection::applyMediaFiles(const QStringList& paths) {
    auto device = m_device.lock();
    if (!device) return false;
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (movieSuffixes().contains(suffix)) {
            device->setScreenContents(DeviceScreenContentType::video(QUrl::fromLocalFile(path).toString().toStdString()),
                                      false, true, true);
            ShellAnalytics::track("Import", {{"location", "screen_sidebar"}, {"type", "video"}});
            refresh();
            return true;
        }
        QImage image;
        try {
            image = readImageFile(path.toStdString());
        } catch (const std::exception& error) {
            // A file that is no picture is passed over; the next one may be.
            logDebug(std::string("screen media: ") + error.what());
            continue;
        }
        if (!image.isNull()) {
            applyImage(image, QFileInfo(path).fileName().toStdString());
            return true;
        }
    }
    QApplication::beep();
    return false;
}

void ScreenContentMediaSection::applyImage(const QImage& image, const std::string& sourceName) {
    auto device = m_device.lock();
    if (!device || image.isNull()) return;
    auto content = DeviceScreenContentType::ImageContent::make(makeImageRef(image), sourceName, true);
    device->setScreenContents(DeviceScreenContentType::image(std::move(content)), false, true, true);
    ShellAnalytics::track("Import", {{"location", "screen_sidebar"}, {"type", "image"}});
    refresh();
}

}  // namespace pivora
