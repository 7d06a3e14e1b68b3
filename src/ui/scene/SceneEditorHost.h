// The scene-preparation tools' window content and two of its small pieces.
//
// `SceneEditorHelper` gives the tools the user's home folder and the name of the front document's
// custom scene ("Device" without one). `EditSceneGalleryViewModel` / `EditSceneGalleryView` show
// where the scene's hero gallery images live (Downloads/<scene name, lower case, spaces as hyphens>/
// heroGallery in the home folder) and how many entries that folder holds; the page only reads.
// `SceneEditorNavigationView` is the tools' sidebar and detail pane (its selection kept in the user
// default "meSel"); `SceneEditorViewController` hosts it. Main thread only.
#pragma once

#include <QObject>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"

class QLabel;
class QListWidget;
class QStackedWidget;

namespace pivora {

class Shared;

struct SceneEditorHelper {
    std::filesystem::path userFolder;
    static const SceneEditorHelper& shared();
    // The front document's custom scene name as its metadata holds it; "Device" without a custom
    // scene or without a document.
    static std::string currentSceneName();
    static std::string sceneNameOf(const Shared* document);
};

class EditSceneGalleryViewModel : public QObject {
    Q_OBJECT
public:
    // The gallery folder of the front document's scene, counted once.
    explicit EditSceneGalleryViewModel(QObject* parent = nullptr);
    EditSceneGalleryViewModel(const std::filesystem::path& home, const std::string& sceneName, QObject* parent = nullptr);
    static std::filesystem::path galleryFolder(const std::filesystem::path& home, const std::string& sceneName);

    const std::filesystem::path& destination() const { return m_destination; }
    int64_t imageCount() const { return m_imageCount; }
    // Counts the folder's entries (hidden ones left out, subfolders counted, not entered); a folder
    // that cannot be listed is logged and leaves the count as it was.
    void countImages();

signals:
    void imageCountChanged(qint64 count);

private:
    std::filesystem::path m_destination;
    int64_t m_imageCount = 0;
};

class EditSceneGalleryView : public QWidget {
    Q_OBJECT
public:
    explicit EditSceneGalleryView(EditSceneGalleryViewModel* model = nullptr, QWidget* parent = nullptr);
    EditSceneGalleryViewModel* viewModel() const { return m_model; }
    QLabel* countLine() const { return m_count; }

private:
    EditSceneGalleryViewModel* m_model;
    QLabel* m_count = nullptr;
};

// Announces a change whenever the front document's canvas switches scene.
class NavModel : public QObject {
    Q_OBJECT
public:
    explicit NavModel(QObject* parent = nullptr);

signals:
    void changed();

private:
    NotificationObserverBag m_observers;
};

class SceneEditorNavigationView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* selectionKey = "meSel";
    explicit SceneEditorNavigationView(QWidget* parent = nullptr);
    QListWidget* sidebar() const { return m_sidebar; }
    QWidget* detail() const { return m_detail; }
    std::optional<int64_t> selection() const;
    void select(int64_t tag);

private:
    void showDetail();
    void refreshTitles();
    NavModel* m_model = nullptr;
    QListWidget* m_sidebar = nullptr;
    QWidget* m_detailHost = nullptr;
    QWidget* m_detail = nullptr;
};

class SceneEditorViewController : public QWidget {
    Q_OBJECT
public:
    explicit SceneEditorViewController(QWidget* parent = nullptr);
    SceneEditorNavigationView* navigation() const { return m_navigation; }
    // The scene editor in a tool window of its own, working on the front document; one for the
    // process, brought forward when already open. `page`: the tag of the page to show.
    static SceneEditorViewController* showWindow(std::optional<int64_t> page = std::nullopt);
    static constexpr int64_t objectsPage = 100;

private:
    SceneEditorNavigationView* m_navigation = nullptr;
};

}  // namespace pivora
