#include "platform/graphics/ColorSpaces.h"

#include "platform/foundation/Error.h"
#include "util/ColorValues.h"

#include <QColor>
#include <QColorSpace>
#include <QImage>

#include <lcms2.h>

#include <algorithm>

namespace pivora {

QColor toQColor(const Color& color) {
    Color c = color;
    if (!c.isSRGB()) {
        try {
            c = colorConvertedToSRGB(c);
        } catch (const Error&) {
            // A profile that cannot be read is drawn with its components as they are.
        }
    }
    auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha));
}

Color fromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return Color::srgb(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QImage imageConvertedToSRGB(const QImage& image, const std::string& iccProfile) {
    if (iccProfile.empty() || image.isNull()) return image;
    cmsHPROFILE source = cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
    if (!source) return image;
    if (cmsGetColorSpace(source) != cmsSigRgbData) {
        cmsCloseProfile(source);
        return image;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    QImage out = image.convertToFormat(QImage::Format_RGBA8888);
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    if (transform) {
        for (int y = 0; y < out.height(); ++y)
            cmsDoTransform(transform, out.scanLine(y), out.scanLine(y), static_cast<cmsUInt32Number>(out.width()));
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return out;
}

QImage imageInSRGB(const QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return image;
    // Qt applies matrix-and-curve profiles itself; anything else goes through lcms2.
    QImage converted = image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    if (!converted.isNull()) return converted;
    const QByteArray icc = space.iccProfile();
    return imageConvertedToSRGB(image, std::string(icc.constData(), static_cast<std::size_t>(icc.size())));
}

}  // namespace pivora
