#include "scene/devices/ScreenPlaceholders.h"

#include "platform/foundation/Log.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceError.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "platform/foundation/DispatchQueue.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

const QColor kLilac(0xD0, 0xAC, 0xF2);

bool canRender(Size size) {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr && std::isfinite(size.width) &&
           std::isfinite(size.height) && std::lround(size.width) > 0 && std::lround(size.height) > 0;
}

QImage blackCanvas(Size size) {
    QImage image(int(std::lround(size.width)), int(std::lround(size.height)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

QFont cardFont(const char* family, double pixelSize) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

// Height of `text` wrapped to `width` in `font`.
double wrappedHeight(const QFont& font, const QString& text, double width) {
    const QFontMetricsF metrics(font);
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text).height();
}

// The largest font between `size` and minimumScale × size whose wrapped text fits the box.
QFont shrinkToFit(const char* family, double size, double minimumScale, const QString& text, double width, double height) {
    for (double scale = 1.0; scale > minimumScale; scale -= 0.05) {
        QFont font = cardFont(family, size * scale);
        if (wrappedHeight(font, text, width) <= height &&
            QFontMetricsF(font).horizontalAdvance(text.section(' ', 0, 0)) <= width)
            return font;
    }
    return cardFont(family, size * minimumScale);
}

// Our own flower mark: six petals round a centre, in the brand's warm colours.
void drawFlower(QPainter& painter, const QRectF& box) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) return;
    const QPointF centre = box.center();
    const double petal = side * 0.28;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QColor colours[] = {QColor(0xFF, 0x8A, 0x65), QColor(0xFF, 0xB7, 0x4D), QColor(0xF0, 0x62, 0x92)};
    for (int i = 0; i < 6; ++i) {
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 60.0);
        painter.setBrush(colours[i % 3]);
        painter.drawEllipse(QRectF(-petal / 2, -side / 2, petal, side / 2));
        painter.restore();
    }
    painter.setBrush(QColor(0xFF, 0xF1, 0xC1));
    painter.drawEllipse(centre, side * 0.14, side * 0.14);
    painter.restore();
}

QString groupedWhole(double value) {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(qlonglong(std::llround(value)));
}

}  // namespace

std::string devicePlaceholderSubtitle(bool isUniversal, Size size) {
    if (isUniversal) return "Use any media size";
    return (groupedWhole(size.width) + QString::fromUtf8(" × ") + groupedWhole(size.height)).toStdString();
}

std::string personalPlaceholderWelcome(const std::optional<std::string>& name) {
    return name ? "Welcome to Pivora, " + *name + "." : "Welcome to Pivora.";
}

ImageRef renderDevicePlaceholderImage(bool isOnboarding, bool isUniversal, Size size) {
    if (!canRender(size)) return nullptr;
    QImage image = blackCanvas(size);
    const double w = image.width(), h = image.height(), s = std::min(w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(h / 10, h / 10, w - h / 5, h - h / 5);
    if (area.width() > 0 && area.height() > 0) {
        const QString headline = QStringLiteral("Drag or paste your video or image here");
        // The headline takes up to half of the stack; the picture gets what the texts leave.
        const QFont headlineFont = shrinkToFit("GTWalsheim-Bd", s / 10, 0.3, headline, area.width(), area.height() / 2);
        const QFont subtitleFont = cardFont("GTWalsheim-Bd", s / 20);
        const QString subtitle = QString::fromStdString(devicePlaceholderSubtitle(isUniversal, {w, h}));
        const double headlineHeight = wrappedHeight(headlineFont, headline, area.width());
        const double gap = QFontMetricsF(subtitleFont).height() * 0.4;
        const double subtitleHeight = wrappedHeight(subtitleFont, subtitle, area.width());
        const double textHeight = headlineHeight + gap + subtitleHeight;
        const double spacing = s * 0.1;
        const double pictureHeight = std::max(0.0, area.height() - textHeight - spacing);
        const double pictureSide = std::min(pictureHeight, area.width());
        const double top = area.top() + (area.height() - (pictureSide + spacing + textHeight)) / 2;
        const QRectF picture(area.center().x() - pictureSide / 2, top, pictureSide, pictureSide);
        if (isOnboarding) painter.fillRect(picture, kLilac);
        else drawFlower(painter, picture);

        // "Drag " and "your video or image here" in white, "or paste " at half opacity.
        double y = top + pictureSide + spacing;
        const QRectF headlineBox(area.left(), y, area.width(), headlineHeight);
        painter.setFont(headlineFont);
        QTextOption centred(Qt::AlignHCenter);
        centred.setWrapMode(QTextOption::WordWrap);
        const QFontMetricsF metrics(headlineFont);
        const QStringList words = headline.split(' ');
        // Lay the words out line by line so each run keeps its own opacity.
        std::vector<std::pair<QString, bool>> runs;  // word, dimmed
        for (int i = 0; i < words.size(); ++i) runs.push_back({words[i], i == 1 || i == 2});
        std::vector<std::vector<std::pair<QString, bool>>> lines(1);
        double lineWidth = 0;
        const double space = metrics.horizontalAdvance(' ');
        for (const auto& run : runs) {
            const double advance = metrics.horizontalAdvance(run.first);
            if (!lines.back().empty() && lineWidth + space + advance > area.width()) {
                lines.emplace_back();
                lineWidth = 0;
            }
            lineWidth += (lines.back().empty() ? 0 : space) + advance;
            lines.back().push_back(run);
        }
        for (const auto& line : lines) {
            double width = 0;
            for (size_t i = 0; i < line.size(); ++i) width += (i ? space : 0) + metrics.horizontalAdvance(line[i].first);
            double x = area.center().x() - width / 2;
            for (size_t i = 0; i < line.size(); ++i) {
                QColor colour(Qt::white);
                if (line[i].second) colour.setAlphaF(0.5);
                painter.setPen(colour);
                painter.drawText(QPointF(x, y + metrics.ascent()), line[i].first);
                x += metrics.horizontalAdvance(line[i].first) + space;
            }
            y += metrics.lineSpacing();
        }
        y = headlineBox.bottom() + gap;
        QColor dim(Qt::white);
        dim.setAlphaF(0.5);
        painter.setPen(dim);
        painter.setFont(subtitleFont);
        painter.drawText(QRectF(area.left(), y, area.width(), subtitleHeight), subtitle, centred);
    }
    painter.end();
    return makeImageRef(image);
}

ImageRef renderPersonalPlaceholderImage(const std::optional<std::string>& name, Size size) {
    if (!canRender(size)) return nullptr;
    QImage image = blackCanvas(size);
    const double w = image.width(), h = image.height(), m = std::min(w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QTextOption centred(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::WordWrap);
    const QString wave = QString::fromUcs4(U"\U0001F44B");
    const QString welcome = QString::fromStdString(personalPlaceholderWelcome(name));
    const QString start = QStringLiteral("Let's get started!");
    const QFont waveFont = cardFont("GTWalsheim-Bd", m / 5);
    const QFont welcomeFont = shrinkToFit("GTWalsheim-Bd", m * 0.125, 0.1, welcome, w, h / 2);
    const QFont startFont = cardFont("GTWalsheim-Rg", m / 15);
    const double spacing = 8;
    const double heights[] = {wrappedHeight(waveFont, wave, w), wrappedHeight(welcomeFont, welcome, w),
                              wrappedHeight(startFont, start, w)};
    double y = (h - (heights[0] + heights[1] + heights[2] + 2 * spacing)) / 2;
    painter.setPen(Qt::white);
    painter.setFont(waveFont);
    painter.drawText(QRectF(0, y, w, heights[0]), wave, centred);
    y += heights[0] + spacing;
    painter.setFont(welcomeFont);
    painter.drawText(QRectF(0, y, w, heights[1]), welcome, centred);
    y += heights[1] + spacing;
    QColor dim(Qt::white);
    dim.setAlphaF(0.5);
    painter.setPen(dim);
    painter.setFont(startFont);
    painter.drawText(QRectF(0, y, w, heights[2]), start, centred);
    painter.end();
    return makeImageRef(image);
}

// MARK: - Device

bool Device::placeholderMayShow(const PlaceholderType& type) const {
    if (currentContentType == DeviceContentType::artboard) return false;
    auto state = documentState();
    if (!state) return true;
    const auto& states = state->values().deviceStates;
    auto it = states.find(id());
    if (it == states.end()) return true;
    const auto units = it->second.screenContentUnits(std::nullopt);
    if (units.empty()) return true;
    const auto active = services()->activeScreenContentUnitID(*this);
    if (!active) return false;
    for (const auto& unit : units)
        if (unit.id == *active) return unit.content.isSameContent(DeviceScreenContentType::placeholder(type));
    return false;
}

void Device::showPlaceholder(const PlaceholderType& type, bool notifyAppearance) {
    if (!placeholderMayShow(type)) return;
    logDebug("sph: starting");
    const auto& screenSize = metadata().screenSize;
    auto material = screenMaterial();
    if (!screenSize || !material) {
        logDebug("sph: no size or screenmat: ",
                 screenSize ? shortestDoubleText(screenSize->width) + " x " + shortestDoubleText(screenSize->height)
                            : std::string("nil"),
                 material ? material->name() : std::string("nil"));
        throw DeviceError::verbatim("No size or no screen material");
    }
    const Size size = effectivePrimaryScreenSize().value_or(*screenSize);
    logDebug("sph: switching");
    ImageRef image;
    const bool universal = metadata().isUniversal;
    switch (type.kind) {
    case PlaceholderType::Kind::standard:
    case PlaceholderType::Kind::onboardingStep1: {
        const double factor = universal ? 2 : 1;
        image = renderDevicePlaceholderImage(type.kind == PlaceholderType::Kind::onboardingStep1, universal,
                                             {size.width * factor, size.height * factor});
        break;
    }
    case PlaceholderType::Kind::onboardingCustomized:
        image = renderPersonalPlaceholderImage(type.name, size);
        break;
    }
    if (!image) throw DeviceError::verbatim("Couldn't generate placeholder");
    installPlaceholderImage(image, type, notifyAppearance, size.width, size.height);
}

void Device::installPlaceholderImage(const ImageRef& image, const PlaceholderType& type, bool notifyAppearance,
                                     double width, double height) {
    // The picture may arrive after the screen has moved on; then it is dropped.
    if (!placeholderMayShow(type)) return;
    if (!screenContents().isSameContent(DeviceScreenContentType::placeholder(type))) return;
    const auto current = effectivePrimaryScreenSize();
    if (!current || current->width != width || current->height != height) return;
    placeholderLayoutSize = Size{width, height};
    installedScreenImage.reset();
    releaseActivePalette();
    auto material = screenMaterial();
    if (!material) {
        logDebug("no screen");
        throw DeviceError::verbatim("No screen");
    }
    prepareForContentType(DeviceContentType::still);
    currentContentType = DeviceContentType::still;
    const ImageRef fitted = fittedToMaxTextureSize(image, services()->maximumTextureSize());
    setupScreenForNewContent(std::nullopt, true, true, {width, height});
    material->diffuse()->setContents(std::monostate{});
    material->selfIllumination()->setContents(std::monostate{});
    material->diffuse()->setContents(screenImageData(fitted));
    if (notifyAppearance && documentState()) {
        std::weak_ptr<Device> weakSelf = weak_from_this();
        DispatchQueue::main().async([weakSelf] {
            if (auto self = weakSelf.lock()) self->announceAppearanceChange();
        });
    }
}

}  // namespace pivora
