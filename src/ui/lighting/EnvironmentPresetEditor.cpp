#include "ui/lighting/EnvironmentPresetEditor.h"

#include "platform/foundation/Log.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/lighting/SceneEnvironment.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QPalette>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {

constexpr QSize kTileSize{90, 59};
constexpr QSize kThumbnailSize{50, 40};

// Runs `fetch` on the pool and hands its picture to `done` on the receiver's thread while the
// receiver lives.
void fetchThumbnail(QObject* receiver, const std::string& id, QSize size, std::function<void(QImage)> done) {
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, id, size, done = std::move(done)] {
        QImage image = environmentThumbnail(id, size);
        if (!guard) return;
        QMetaObject::invokeMethod(guard.data(), [guard, image, done] {
            if (guard) done(image);
        });
    });
}

QPixmap rounded(const QImage& image, QSize size, bool ring) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);
    painter.fillPath(clip, QColor(128, 128, 128, 26));
    if (!image.isNull()) {
        painter.setClipPath(clip);
        painter.drawImage(QRect(QPoint(0, 0), size), image);
        painter.setClipping(false);
    }
    if (ring) painter.strokePath(clip, QPen(QGuiApplication::palette().color(QPalette::WindowText), 1));
    return pixmap;
}

}  // namespace

QImage environmentThumbnail(const std::string& id, QSize size) {
    std::shared_ptr<const ImageData> map;
    try {
        map = SceneEnvironment::fetchImage(id);
    } catch (const std::exception& error) {
        SceneEnvironment::beep();
        logDebug("Environment", std::string(error.what()));
        return {};
    }
    if (!map || !map->isValid()) return {};
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int sx = std::min(map->width - 1, x * map->width / size.width());
            const int sy = std::min(map->height - 1, y * map->height / size.height());
            const std::size_t i = (std::size_t(sy) * std::size_t(map->width) + std::size_t(sx)) * 4;
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                if (map->format == ImageData::Format::RGBA32F) {
                    // A soft shoulder and sRGB encoding, so bright lights stay visible.
                    const float v = 1 - std::exp(-std::max(map->floats[i + std::size_t(c)], 0.0f));
                    rgb[c] = int(std::lround(std::pow(v, 1 / 2.2f) * 255));
                } else {
                    rgb[c] = map->bytes[i + std::size_t(c)];
                }
            }
            out.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
        }
    return out;
}

EnvironmentPresetEditor::EnvironmentPresetEditor(Binding binding, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)) {
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter);
    m_button = new QPushButton(this);
    m_button->setFlat(true);
    m_button->setIconSize(kThumbnailSize);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &EnvironmentPresetEditor::showStore);

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto* popupLayout = new QVBoxLayout(m_popup);
    m_store = new EnvironmentStoreView([this](const std::string& id) { pick(id); }, m_popup);
    popupLayout->addWidget(m_store);
    loadCurrent();
}

EnvironmentPresetEditor::~EnvironmentPresetEditor() = default;

std::optional<std::string> EnvironmentPresetEditor::currentName() const {
    const auto entry = SceneEnvironment::builtInEnvironment(m_binding.get().environmentPresetId);
    return entry ? std::optional<std::string>(entry->name) : std::nullopt;
}

bool EnvironmentPresetEditor::isShowingStore() const { return m_popup->isVisible(); }

void EnvironmentPresetEditor::loadCurrent() {
    const auto entry = SceneEnvironment::builtInEnvironment(m_binding.get().environmentPresetId);
    // An id outside the catalogue shows nothing at all.
    m_button->setVisible(entry.has_value());
    m_store->setSelectedId(m_binding.get().environmentPresetId);
    if (!entry) return;
    m_button->setText(QString::fromStdString(entry->name));
    const int generation = ++*m_generation;
    logDebug("env: view fetching current");
    fetchThumbnail(this, entry->id, kThumbnailSize, [this, generation](QImage image) {
        logDebug("env: fetched curre");
        if (generation != *m_generation) return;  // a later id was asked for since
        m_currentImage = image;
        m_button->setIcon(QIcon(rounded(image, kThumbnailSize, false)));
        emit currentImageChanged();
    });
}

void EnvironmentPresetEditor::showStore() {
    m_store->setSelectedId(m_binding.get().environmentPresetId);
    m_store->loadImages();
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
}

void EnvironmentPresetEditor::pick(const std::string& id) {
    auto settings = m_binding.get();
    settings.environmentPresetId = id;
    m_binding.set(settings);
    loadCurrent();
}

EnvironmentStoreView::EnvironmentStoreView(std::function<void(const std::string&)> pick, QWidget* parent)
    : QWidget(parent), m_pick(std::move(pick)) {
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(10);
    setFixedWidth(300);
    const int columns = 3;  // as many 80-point columns as 300 points hold
    const auto& all = SceneEnvironment::builtInEnvironments();
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto* tile = new QToolButton(this);
        tile->setObjectName(QString::fromStdString(all[i].id));
        tile->setToolTip(QString::fromStdString(all[i].name));
        tile->setAutoRaise(true);
        tile->setIconSize(kTileSize);
        tile->setFixedSize(kTileSize + QSize(4, 4));
        tile->setEnabled(false);  // no picture yet: cannot be picked
        tile->setIcon(QIcon(rounded({}, kTileSize, false)));
        connect(tile, &QToolButton::clicked, this, [this, id = all[i].id] {
            setSelectedId(id);
            m_pick(id);
        });
        grid->addWidget(tile, int(i) / columns, int(i) % columns, Qt::AlignCenter);
        m_tiles.push_back(tile);
    }
}

void EnvironmentStoreView::setSelectedId(const std::string& id) {
    m_selected = id;
    for (auto* tile : m_tiles) {
        const bool selected = tile->objectName().toStdString() == id;
        tile->setIcon(QIcon(rounded(tile->property("picture").value<QImage>(), kTileSize, selected)));
    }
}

void EnvironmentStoreView::loadImages() {
    for (auto* tile : m_tiles) {
        tile->setEnabled(false);
        tile->setProperty("picture", QImage());
        const std::string id = tile->objectName().toStdString();
        fetchThumbnail(tile, id, kTileSize, [this, tile, id](QImage image) {
            if (image.isNull()) return;
            tile->setProperty("picture", image);
            tile->setEnabled(true);
            tile->setIcon(QIcon(rounded(image, kTileSize, id == m_selected)));
        });
    }
}

}  // namespace pivora
