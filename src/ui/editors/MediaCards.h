// The media cards of the sidebar. `MediaContentCard` is the 210-point card that shows a picture of
// what a screen (or overlay) shows and offers three ways to replace it: "Choose…" (an open panel),
// a drop of files, and "Paste" of a picture from the clipboard. `ScreenContentMediaSection` is that
// card bound to one screen of a device (its primary screen or an additional one, through the
// screen's editing interface): it previews what the screen shows under the playhead (a reduced copy
// of a picture; a video that plays while hovered, or its held first or last frame) and puts chosen,
// dropped or pasted media on the screen as clips, undoable, recording the import with the location
// "screen_sidebar".
//
// Widgets hold their screen weakly. Main thread only.
#pragma once

#include <QFrame>
#include <QImage>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "model/screens/ScreenVideoHolds.h"
#include "platform/graphics/ImageRef.h"

class QLabel;
class QPushButton;

namespace pivora {
class DeviceScreenContentType;
}

namespace pivora {

class DownsampledScreenImage;
class ScreenContentEditing;
class HoverVideoPreview;

class MediaContentCard : public QFrame {
    Q_OBJECT
public:
    explicit MediaContentCard(QWidget* parent = nullptr);
    void setImagePreview(const ImageRef& image, const QString& caption);
    void setVideoPreview(const std::string& path, std::optional<ScreenVideoHold::Endpoint> heldEndpoint,
                         std::optional<double> clipDuration, const QString& caption);
    QLabel* preview() const { return m_preview; }
    DownsampledScreenImage* imagePreview() const { return m_image; }
    HoverVideoPreview* videoPreview() const { return m_video; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* pasteButton() const { return m_paste; }
    // The file types the open panel offers and drops accept.
    static QStringList mediaFileFilters();
    static bool isMediaFile(const QString& path);

signals:
    void filesChosen(const QStringList& paths);
    void imagePasted(const QImage& image);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void choose();
    void paste();
    QLabel* m_preview = nullptr;
    DownsampledScreenImage* m_image = nullptr;
    HoverVideoPreview* m_video = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_paste = nullptr;
};

class ScreenContentMediaSection : public QWidget {
    Q_OBJECT
public:
    explicit ScreenContentMediaSection(const std::shared_ptr<ScreenContentEditing>& screen, QWidget* parent = nullptr);
    void refresh();
    MediaContentCard* card() const { return m_card; }
    // Puts files on the screen: an image or a video; the first readable file wins. False when none
    // of them can be shown (the user hears the beep).
    bool applyMediaFiles(const QStringList& paths);
    void applyImage(const QImage& image, const std::string& sourceName);

private:
    std::weak_ptr<ScreenContentEditing> m_screen;
    MediaContentCard* m_card = nullptr;
};

}  // namespace pivora
