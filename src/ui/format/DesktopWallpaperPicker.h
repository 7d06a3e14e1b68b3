// The wallpaper of a simulated desktop as the sidebar shows and picks it. Closed, the picker is one
// button with a swatch and the wallpaper's title; open, a popover offers the ten built-in wallpapers
// as thumbnails, plain black and white, a colour well for any other colour and "Image…" to import a
// picture. A colour being tried is a draft shown through the preview callback and written only when
// the popover closes (and only while the desktop is shown); every other choice is written at once,
// one whole-settings assignment per action, and closes the popover.
//
// An imported picture is kept byte for byte with a fresh id; a colour covers the built-in wallpaper
// and an image covers both, so choosing a built-in wallpaper clears colour and image. Main thread.
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "util/Binding.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QColor;
class QColorDialog;
class QFrame;
class QLabel;
class QPushButton;

namespace pivora {

// "Black" for 0,0,0, "White" for 1,1,1, else "Color"; the image's name wins, the built-in title last.
std::string wallpaperTitle(const DesktopScreenSettings& settings);
// The readable imported image, else nothing when a colour is set, else the built-in wallpaper's art.
QImage wallpaperPreviewImage(const DesktopScreenSettings& settings);
// Our own artwork of a built-in wallpaper, drawn at the given size.
QImage desktopWallpaperArtwork(DesktopWallpaper wallpaper, QSize size);
// The colour's sRGB components; alpha is dropped, an invalid colour is black.
DesktopWallpaperColor wallpaperColorFromColor(const QColor& color);

class DesktopWallpaperPicker : public QWidget {
    Q_OBJECT
public:
    using Preview = std::function<void(const std::optional<DesktopScreenSettings>&)>;
    DesktopWallpaperPicker(Binding<DesktopScreenSettings> settings, Preview preview, QWidget* parent = nullptr);
    ~DesktopWallpaperPicker() override;

    // The draft while a colour is being tried, else the bound settings.
    DesktopScreenSettings displayedSettings() const;
    // Re-reads the bound settings.
    void refresh();

    void setPresented(bool presented);
    bool isPresented() const;
    void chooseWallpaper(DesktopWallpaper wallpaper);
    void chooseBlack();
    void chooseWhite();
    // The colour well moved: a draft, previewed, not yet written.
    void tryColor(const QColor& color);
    void finishColorDraft();
    // Reads the file and stores it as the wallpaper; on failure sets `importError` and changes nothing.
    bool importImage(const QString& path);
    const std::optional<QString>& importError() const { return m_importError; }
    void clearImportError() { m_importError.reset(); }

    QPushButton* button() const { return m_button; }
    QLabel* titleLabel() const { return m_title; }
    QFrame* popover() const { return m_popover; }
    QColorDialog* colorWell() const { return m_colorWell; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit(const DesktopScreenSettings& settings);
    void showDisplayed();

    Binding<DesktopScreenSettings> m_settings;
    Preview m_preview;
    std::optional<DesktopScreenSettings> m_draft;
    std::optional<QString> m_importError;
    bool m_settingWell = false;
    QPushButton* m_button = nullptr;
    QLabel* m_swatch = nullptr;
    QLabel* m_title = nullptr;
    QFrame* m_popover = nullptr;
    QColorDialog* m_colorWell = nullptr;
};

}  // namespace pivora
