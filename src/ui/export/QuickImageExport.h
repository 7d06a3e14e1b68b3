// A freshly rendered still handed to the user: DragoutImage shows it (over a checkerboard when it has
// transparency), drags out as its file, opens on a double click and offers "Open in Finder" and
// "Save as..." in its context menu, reporting each use. DragoutExportView is the quick image export
// ("Render image" above a well that shows a hint, progress or the picture); renderSnapshot renders
// the document's still into the temporary folder and leaves it as the document's last snapshot.
// CreateHeroImageView is the internal page that writes a device's square hero picture.
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;

namespace pivora {

class Shared;

class DragoutImage : public QLabel {
    Q_OBJECT
public:
    DragoutImage(const QImage& image, const std::filesystem::path& url, bool showsTransparencyCheckerboard,
                 QWidget* parent = nullptr);
    // Called once per use (drag, double click, open, save as) with its location name.
    std::function<void(const std::string& location)> log;
    // "Save as...": asks for a PNG file (tests replace it).
    static std::function<std::optional<std::filesystem::path>(QWidget*)>& askForPNGFile();
    void doubleClickOpen();
    void openInFinder();
    void saveAs();
    bool showsCheckerboard() const { return checkerboard_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QImage image_;
    std::filesystem::path url_;
    bool checkerboard_;
    QPoint press_;
    bool dragging_ = false;
};

// Renders the still of the document for the quick export: "Pivora Image XXXX.png" in the temporary
// folder, with the document's still settings (or the remembered ones), real-time unless the
// rendered view is on. Throws pivora::Error when nothing can be rendered.
std::filesystem::path renderSnapshot(const std::shared_ptr<Shared>& shared);

class DragoutExportView : public QWidget {
    Q_OBJECT
public:
    DragoutExportView(std::shared_ptr<Shared> shared, QWidget* parent = nullptr);
    QPushButton* renderButton() const { return button_; }
    bool isRendering() const { return rendering_; }
    void renderPressed();
    void refresh();
    QLabel* emptyHint() const { return hint_; }
    DragoutImage* picture() const { return picture_; }
    // Presents an error of the render (tests replace it).
    static std::function<void(QWidget*, const std::string&)>& presentError();

private:
    std::weak_ptr<Shared> shared_;
    QPushButton* button_;
    QWidget* well_;
    QLabel* hint_;
    QLabel* progress_;
    DragoutImage* picture_ = nullptr;
    bool rendering_ = false;
};

class CreateHeroImageView : public QWidget {
    Q_OBJECT
public:
    // The service that writes the hero image (none until the authoring tools are installed).
    struct Service {
        std::function<std::optional<std::string>()> deviceName;  // none: no open document
        std::function<std::filesystem::path()> createHeroImage;  // throws pivora::Error
        static Service& shared();
    };
    explicit CreateHeroImageView(QWidget* parent = nullptr);
    std::filesystem::path destination;
    std::string message;
    void create();
    QLabel* messageLabel() const { return messageLabel_; }

private:
    void show();
    QLabel* messageLabel_;
    QWidget* reveal_ = nullptr;
};

}  // namespace pivora
