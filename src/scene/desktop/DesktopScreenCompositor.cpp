#include "scene/desktop/DesktopScreenCompositor.h"

#include "platform/scenegraph/ImageData.h"
#include "scene/desktop/BrowserChromeAtlas.h"
#include "scene/desktop/DesktopArtwork.h"
#include "scene/desktop/DesktopShaderModifiers.h"
#include "scene/desktop/DockRenderer.h"

#include <QImage>
#include <QPainter>

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

std::shared_ptr<const ImageData> filled(uint8_t r, uint8_t g, uint8_t b, uint8_t a, const char* name) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), {r, g, b, a});
    return ImageData::rgba8(2, 2, std::move(bytes), name);
}

MaterialPropertyContents blackLayer() { return filled(0, 0, 0, 255, "desktop background"); }
MaterialPropertyContents clearLayer(const char* name) { return filled(0, 0, 0, 0, name); }

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

glm::mat4 rectRows(const std::array<Rect, 4>& rects) {
    // One rectangle per row; a row of the scene's matrices is glm's column.
    glm::mat4 m(0.0f);
    for (int i = 0; i < 4; ++i)
        m[i] = glm::vec4(float(rects[size_t(i)].minX()), float(rects[size_t(i)].minY()), float(rects[size_t(i)].size.width),
                         float(rects[size_t(i)].size.height));
    return m;
}

void clearDesktopArguments(Material& material) {
    for (const char* name : desktopArgumentNames) material.removeShaderArgument(name);
}

}  // namespace

DesktopScreenCompositor::DesktopScreenCompositor()
    : m_background(blackLayer()), m_foreground(clearLayer("desktop foreground")), m_chrome(clearLayer("desktop chrome")) {}

void DesktopScreenCompositor::setGeometry(std::optional<DesktopScreenLayout::Geometry> value) {
    if (geometry.get() == value) return;
    geometry.set(std::move(value));
}

void DesktopScreenCompositor::clearKeys() {
    m_foregroundKey.reset();
    m_chromeKey.reset();
    m_backgroundKey.reset();
}

void DesktopScreenCompositor::restoreOriginalModifiers() {
    if (auto material = m_material.lock(); material && materialHasDesktopModifier(*material)) {
        material->setShaderHooks(m_originalModifiers.value_or(std::map<ShaderEntryPoint, std::string>{}));
        clearDesktopArguments(*material);
    }
    m_material.reset();
    m_originalModifiers.reset();
    m_maximumScroll = 0;
    setGeometry(std::nullopt);
}

void DesktopScreenCompositor::reset() {
    restoreOriginalModifiers();
    clearKeys();
    m_artworkDeviceID.reset();
    m_background = blackLayer();
    m_foreground = clearLayer("desktop foreground");
    m_chrome = clearLayer("desktop chrome");
}

std::optional<std::pair<std::shared_ptr<Material>, std::shared_ptr<Material>>>
DesktopScreenCompositor::copyWithoutDesktop() const {
    auto material = m_material.lock();
    if (!material || !materialHasDesktopModifier(*material)) return std::nullopt;
    auto copy = material->copy();
    copy->setShaderHooks(m_originalModifiers.value_or(std::map<ShaderEntryPoint, std::string>{}));
    clearDesktopArguments(*copy);
    copy->diffuse()->setContentsTransform(glm::mat4(1.0f));
    return std::pair(material, copy);
}

std::shared_ptr<Material> DesktopScreenCompositor::snapshotMaterialCopy() const {
    auto pair = copyWithoutDesktop();
    return pair ? pair->second : nullptr;
}

bool DesktopScreenCompositor::apply(const std::shared_ptr<Material>& material,
                                    const std::optional<DesktopScreenSettings>& documentSettings, bool isVideo,
                                    const std::optional<ScreenVideoPresentation>& passedPresentation, Size screenPixels,
                                    Size sourceSize, double scroll, int64_t quarterTurns,
                                    const std::optional<Rect>& samplingRect, std::optional<uint64_t> gpuIdentity) {
    // 1-2: settings and usable sizes.
    const auto& effective = previewSettings ? previewSettings : documentSettings;
    if (!effective || !material || !positiveFinite(screenPixels.width) || !positiveFinite(screenPixels.height) ||
        !positiveFinite(sourceSize.width) || !positiveFinite(sourceSize.height)) {
        reset();
        return false;
    }
    // 3: a desktop that follows imported media shows only while the media sits in a window.
    DesktopScreenSettings settings = *effective;
    if (settings.followsImportedMedia) {
        if (presentation) settings.isEnabled = presentation->mode == ScreenVideoPresentation::Mode::window;
        if (!settings.isEnabled) {
            restoreOriginalModifiers();
            return false;
        }
    }
    // 4: layers are painted for one GPU; another repaints them all.
    if (m_artworkDeviceID != gpuIdentity) {
        m_artworkDeviceID = gpuIdentity;
        clearKeys();
    }
    // 5: a switched-off desktop is black with only the content window.
    DesktopScreenSettings drawing = settings;
    if (!settings.isEnabled) {
        drawing.wallpaperColor = DesktopWallpaperColor{0, 0, 0};
        drawing.wallpaperImage.reset();
        drawing.showsMenuBar = drawing.showsDock = drawing.showsBrowser = drawing.showsTrafficLights = false;
    }
    // 6: attach, unless someone else's hooks are on the material.
    if (m_material.lock() != material) {
        restoreOriginalModifiers();
        auto hooks = material->shaderHooks();
        if (hooks.count(ShaderEntryPoint::Surface) || hooks.count(ShaderEntryPoint::Geometry)) return false;
        m_material = material;
        if (!hooks.empty()) m_originalModifiers = hooks;
        hooks[ShaderEntryPoint::Geometry] = desktopGeometryModifierSource();
        hooks[ShaderEntryPoint::Surface] = desktopSurfaceModifierSource();
        material->setShaderHooks(std::move(hooks));
    }
    // 7-8: presentation and layout in the upright orientation.
    const ScreenVideoPresentation chosen = presentation ? *presentation : passedPresentation.value_or(ScreenVideoPresentation::neutral());
    const auto clamped = ScreenVideoPresentation::clamped(chosen.mode, chosen.placement.scale, chosen.placement.offsetX,
                                                          chosen.placement.offsetY);
    const bool turned = ((quarterTurns % 4) + 4) % 4 % 2 == 1;
    const Size oriented = turned ? Size{screenPixels.height, screenPixels.width} : screenPixels;
    const double w = oriented.width, h = oriented.height, p = w / 1440;
    DesktopScreenLayout layout;
    layout.screenSize = oriented;
    layout.sourceSize = sourceSize;
    layout.settings = drawing;
    layout.presentation = clamped;
    layout.isVideo = isVideo;
    setGeometry(DesktopScreenLayout::Geometry{oriented, sourceSize, isVideo});

    // 9: layers at up to four times the screen, never above 6144 pixels.
    const double s = std::min(6144 / std::max(w, h), 4.0);
    const Size layerSize{std::max(std::floor(s * w), 1.0), std::max(std::floor(s * h), 1.0)};

    // 10: wallpaper.
    BackgroundKey backgroundKey{drawing.wallpaper, drawing.wallpaperColor,
                                drawing.wallpaperImage ? std::optional<Uuid>(drawing.wallpaperImage->id) : std::nullopt,
                                layerSize};
    if (m_backgroundKey != backgroundKey) {
        // A plain colour needs only a few pixels.
        const QSize size = drawing.wallpaperColor && !drawing.wallpaperImage ? QSize(2, 2)
                                                                            : QSize(int(layerSize.width), int(layerSize.height));
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            paintDesktopBackground(painter, drawing, QRectF(0, 0, size.width(), size.height()));
        }
        m_background = desktopLayerImageData(image, "desktop background");
        m_darkMenuInk = desktopWallpaperIsBright(drawing, layerSize);
        m_backgroundKey = backgroundKey;
    }

    // 11-12: foreground with menu bar and dock always painted; visibility is a shader value.
    std::vector<DockArtwork> icons;
    for (const auto& name : DockRenderer::validDockIcons(drawing.dockIcons, drawing.customDockIcons)) {
        auto custom = drawing.customDockIcons.find(name);
        icons.push_back({name, custom == drawing.customDockIcons.end() ? std::nullopt
                                                                        : std::optional(custom->second.pngData)});
    }
    ForegroundKey foregroundKey{oriented, s, drawing.appearance, drawing.showsBrowser, icons, m_darkMenuInk};
    if (m_foregroundKey != foregroundKey) {
        DesktopScreenSettings painted = drawing;
        painted.showsMenuBar = painted.showsDock = true;
        QImage image(int(std::floor(s * w)), int(std::floor(s * h)), QImage::Format_RGBA8888_Premultiplied);
        if (!image.isNull()) {
            QPainter painter(&image);
            paintDesktopForeground(painter, {double(image.width()), double(image.height())}, oriented, painted, m_darkMenuInk);
        }
        m_foreground = image.isNull() ? clearLayer("desktop foreground") : MaterialPropertyContents(desktopLayerImageData(image, "desktop foreground"));
        m_foregroundKey = foregroundKey;
    }

    // 13: the chrome atlas, only for a browser window or traffic lights.
    const double t = DesktopScreenLayout::toolbarHeight * p;
    const Rect window = layout.windowFrame();
    if (drawing.showsBrowser || drawing.showsTrafficLights) {
        const double r = std::max(std::ceil(t), 1.0);
        ChromeKey chromeKey{{20 * r, r}, s, drawing.address, drawing.appearance, 11.12 * t > window.size.width};
        if (m_chromeKey != chromeKey) {
            m_glyphGroups = rectRows(desktopToolbarGroups(20 * r, r));
            const QImage atlas = makeBrowserChromeAtlas(drawing.address, drawing.appearance, chromeKey.usesOverflow, 20 * r, r, s);
            m_chrome = atlas.isNull() ? clearLayer("desktop chrome") : MaterialPropertyContents(desktopLayerImageData(atlas, "desktop chrome"));
            m_chromeKey = chromeKey;
        }
    }

    // 14-15: scroll range and the content's texture transform.
    m_maximumScroll = layout.maximumScroll();
    const glm::mat4 S = layout.contentsTransform(quarterTurns, samplingRect, scroll);
    material->diffuse()->setWrapS(WrapMode::Clamp);
    material->diffuse()->setWrapT(WrapMode::Clamp);
    material->diffuse()->setContentsTransform(S);

    // 16: the hooks' values.
    const glm::mat4 O = quarterTurnTransform(quarterTurns);
    Material& m = *material;
    m.setShaderArgument("desktopBackground", m_background);
    m.setShaderArgument("desktopForeground", m_foreground);
    m.setShaderArgument("desktopChrome", m_chrome);
    m.setShaderArgument("desktopOrientation", O);
    m.setShaderArgument("desktopWindow", glm::vec4(float(window.minX() / w), float(window.minY() / h),
                                                   float(window.size.width / w), float(window.size.height / h)));
    m.setShaderArgument("desktopAspect", float(w / h));
    float toolbar = 0;
    if (drawing.showsBrowser) toolbar = float(t / window.size.height);
    else if (drawing.showsTrafficLights) toolbar = float(-t / window.size.height);
    m.setShaderArgument("desktopToolbar", toolbar);
    float radius = 0;
    if (clamped.mode == ScreenVideoPresentation::Mode::window)
        radius = drawing.showsBrowser ? float(0.34 * t / h) : float(0.012 * clamped.placement.scale);
    m.setShaderArgument("desktopRadius", radius);
    // Desktop coordinate to content texture coordinate: undo the turn, then the content transform.
    m.setShaderArgument("desktopSourceTransform", glm::inverse(O * glm::inverse(S)));
    const auto dock = DockRenderer::layout(drawing.dockIcons, drawing.customDockIcons, w, h);
    const double dockTop = dock.frame.maxY();
    m.setShaderArgument("desktopForegroundVisibility",
                        glm::vec4(drawing.showsMenuBar ? 1.0f : 0.0f, drawing.showsDock ? 1.0f : 0.0f,
                                  float(((1 - dockTop / h) + 24 * p / h) * 0.5), 0.0f));
    m.setShaderArgument("desktopDock", drawing.showsDock ? glm::vec4(float(dock.frame.minX() / w), float(1 - dock.frame.maxY() / h),
                                                                     float(dock.frame.size.width / w), float(dock.frame.size.height / h))
                                                         : glm::vec4(0.0f));
    m.setShaderArgument("desktopDockRadius", float(0.33 * dock.tileSize / h));
    m.setShaderArgument("desktopGlassPoint", float(p / h));
    m.setShaderArgument("desktopDarkAppearance", drawing.appearance == DesktopAppearance::dark ? 1.0f : 0.0f);
    m.setShaderArgument("desktopBrowserGroups", rectRows(desktopToolbarGroups(window.size.width, t)));
    m.setShaderArgument("desktopGlyphGroups", m_glyphGroups);
    m.setShaderArgument("desktopChromeAspect", 20.0f);
    return true;
}

}  // namespace pivora
