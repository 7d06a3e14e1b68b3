#include "ui/format/DesktopWallpaperPicker.h"

#include "scene/desktop/DesktopArtwork.h"

#include <QColorDialog>
#include <QColorSpace>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

std::string wallpaperTitle(const DesktopScreenSettings& settings) {
    if (settings.wallpaperImage) return settings.wallpaperImage->name;
    if (settings.wallpaperColor) return settings.wallpaperColor->displayName();
    return title(settings.wallpaper);
}

QImage desktopWallpaperArtwork(DesktopWallpaper wallpaper, QSize size) {
    if (size.isEmpty()) return {};
    // The picture the desktop itself draws, so that the swatch shows what the screen will.
    return builtInWallpaperImage(wallpaper, size.width(), size.height());
}

QImage wallpaperPreviewImage(const DesktopScreenSettings& settings) {
    if (settings.wallpaperImage) {
        QImage image;
        if (image.loadFromData(settings.wallpaperImage->data.data(), int(settings.wallpaperImage->data.size())))
            return image;
    }
    if (settings.wallpaperColor) return {};
    return desktopWallpaperArtwork(settings.wallpaper, QSize(320, 200));
}

DesktopWallpaperColor wallpaperColorFromColor(const QColor& color) {
    if (!color.isValid()) return {0, 0, 0};
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF()};
}

DesktopWallpaperPicker::DesktopWallpaperPicker(Binding<DesktopScreenSettings> settings, Preview preview,
                                               QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_preview(std::move(preview)) {
    setObjectName("desktopWallpaperPicker");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName("wallpaperButton");
    m_button->setCheckable(false);
    auto* label = new QHBoxLayout(m_button);
    label->setContentsMargins(6, 3, 6, 3);
    m_swatch = new QLabel(m_button);
    m_swatch->setFixedSize(52, 32);
    m_title = new QLabel(m_button);
    label->addWidget(m_swatch);
    label->addWidget(m_title);
    label->addStretch(1);
    label->addWidget(new QLabel("▾", m_button));
    m_button->setMinimumHeight(40);
    connect(m_button, &QPushButton::clicked, this, [this] { setPresented(!isPresented()); });
    row->addWidget(m_button);

    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName("wallpaperPopover");
    m_popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(m_popover);
    auto* heading = new QLabel("Wallpaper", m_popover);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    column->addWidget(heading);
    auto* grid = new QGridLayout;
    int index = 0;
    for (const auto wallpaper : allDesktopWallpapers()) {
        const QString name = QString::fromStdString(title(wallpaper));
        auto* cell = new QToolButton(m_popover);
        cell->setObjectName(QString::fromStdString("wallpaper-" + rawValue(wallpaper)));
        cell->setAutoRaise(true);
        cell->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        cell->setIcon(QIcon(QPixmap::fromImage(desktopWallpaperArtwork(wallpaper, QSize(168, 96)))));
        cell->setIconSize(QSize(84, 48));
        cell->setText(name);
        cell->setToolTip(name);
        connect(cell, &QToolButton::clicked, this, [this, wallpaper] { chooseWallpaper(wallpaper); });
        grid->addWidget(cell, index / 3, index % 3);
        ++index;
    }
    column->addLayout(grid);
    auto* divider = new QFrame(m_popover);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* colours = new QHBoxLayout;
    auto* black = new QPushButton("Black", m_popover);
    black->setObjectName("wallpaperBlack");
    connect(black, &QPushButton::clicked, this, [this] { chooseBlack(); });
    auto* white = new QPushButton("White", m_popover);
    white->setObjectName("wallpaperWhite");
    connect(white, &QPushButton::clicked, this, [this] { chooseWhite(); });
    auto* colorButton = new QPushButton("Color…", m_popover);
    colorButton->setObjectName("wallpaperColor");
    colorButton->setCheckable(true);
    colours->addWidget(black);
    colours->addWidget(white);
    colours->addWidget(colorButton);
    colours->addStretch(1);
    column->addLayout(colours);
    // The colour well lives inside the popover, so trying colours keeps it open.
    m_colorWell = new QColorDialog(m_popover);
    m_colorWell->setWindowFlags(Qt::Widget);
    m_colorWell->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    m_colorWell->setVisible(false);
    connect(colorButton, &QPushButton::toggled, m_colorWell, &QWidget::setVisible);
    connect(m_colorWell, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        if (!m_settingWell) tryColor(c);
    });
    column->addWidget(m_colorWell);
    auto* image = new QPushButton("Image…", m_popover);
    image->setObjectName("wallpaperImage");
    connect(image, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Choose Wallpaper Image", QString(),
                                                          "Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.bmp *.gif *.webp)");
        if (path.isEmpty()) return;
        if (!importImage(path) && m_importError) {
            QMessageBox::warning(this, "Wallpaper Could Not Be Opened", *m_importError);
            clearImportError();
        }
    });
    column->addWidget(image);
    m_popover->installEventFilter(this);
    refresh();
}

DesktopWallpaperPicker::~DesktopWallpaperPicker() { finishColorDraft(); }

bool DesktopWallpaperPicker::eventFilter(QObject* watched, QEvent* event) {
    // However the popover closes (a click outside, Escape), a colour being tried is settled.
    if (watched == m_popover && event->type() == QEvent::Hide) finishColorDraft();
    return QWidget::eventFilter(watched, event);
}

DesktopScreenSettings DesktopWallpaperPicker::displayedSettings() const { return m_draft ? *m_draft : m_settings(); }

void DesktopWallpaperPicker::refresh() { showDisplayed(); }

void DesktopWallpaperPicker::showDisplayed() {
    const auto s = displayedSettings();
    const QString name = QString::fromStdString(wallpaperTitle(s));
    m_title->setText(name);
    QPixmap swatch(m_swatch->size() * devicePixelRatioF());
    swatch.setDevicePixelRatio(devicePixelRatioF());
    const QColor fill = s.wallpaperColor ? QColor::fromRgbF(float(s.wallpaperColor->red), float(s.wallpaperColor->green),
                                                            float(s.wallpaperColor->blue))
                                         : QColor(Qt::black);
    swatch.fill(fill);
    if (const QImage picture = wallpaperPreviewImage(s); !picture.isNull()) {
        QPainter painter(&swatch);
        const QSizeF box = m_swatch->size();
        const QSizeF scaled = QSizeF(picture.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(QPointF((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2), scaled),
                          picture);
    }
    m_swatch->setPixmap(swatch);
    m_swatch->setAccessibleName(name);
    const QSignalBlocker blocker(m_colorWell);
    m_settingWell = true;
    m_colorWell->setCurrentColor(fill == QColor(Qt::black) && !s.wallpaperColor ? QColor(Qt::white) : fill);
    m_settingWell = false;
}

void DesktopWallpaperPicker::setPresented(bool presented) {
    if (presented == isPresented()) return;
    if (presented) {
        m_popover->adjustSize();
        m_popover->move(m_button->mapToGlobal(QPoint(0, m_button->height())));
        m_popover->show();
    } else {
        m_popover->hide();
        finishColorDraft();
    }
}

bool DesktopWallpaperPicker::isPresented() const { return m_popover->isVisible(); }

void DesktopWallpaperPicker::commit(const DesktopScreenSettings& settings) {
    m_draft.reset();
    if (m_preview) m_preview(std::nullopt);
    m_settings.write(settings);
    m_popover->hide();
    showDisplayed();
}

void DesktopWallpaperPicker::chooseWallpaper(DesktopWallpaper wallpaper) {
    auto s = m_settings();
    s.wallpaper = wallpaper;
    s.wallpaperImage.reset();
    s.wallpaperColor.reset();
    commit(s);
}

void DesktopWallpaperPicker::chooseBlack() {
    auto s = m_settings();
    s.wallpaperColor = wallpaperColorFromColor(Qt::black);
    s.wallpaperImage.reset();
    commit(s);
}

void DesktopWallpaperPicker::chooseWhite() {
    auto s = m_settings();
    s.wallpaperColor = wallpaperColorFromColor(Qt::white);
    s.wallpaperImage.reset();
    commit(s);
}

void DesktopWallpaperPicker::tryColor(const QColor& color) {
    auto base = displayedSettings();
    base.wallpaperColor = wallpaperColorFromColor(color);
    base.wallpaperImage.reset();
    m_draft = base;
    if (m_preview) m_preview(m_draft);
    showDisplayed();
}

void DesktopWallpaperPicker::finishColorDraft() {
    if (!m_draft) return;
    const auto draft = *m_draft;
    m_draft.reset();
    if (m_preview) m_preview(std::nullopt);
    auto s = m_settings();
    if (s.isEnabled) {
        s.wallpaperColor = draft.wallpaperColor;
        s.wallpaperImage.reset();
        m_settings.write(s);
    }
    showDisplayed();
}

bool DesktopWallpaperPicker::importImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_importError = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_importError = file.errorString();
        return false;
    }
    if (QImage().loadFromData(bytes) == false) {
        m_importError = "This file does not contain a readable image.";
        return false;
    }
    auto s = m_settings();
    s.wallpaperImage = DesktopWallpaperImage{Uuid::random(), QFileInfo(path).fileName().toStdString(),
                                             std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    s.wallpaperColor.reset();
    commit(s);
    return true;
}

}  // namespace pivora
