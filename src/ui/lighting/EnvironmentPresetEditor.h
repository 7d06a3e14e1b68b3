// The sidebar editor of environment-preset contents: a button with the current environment's
// thumbnail and name that opens the environment store, a popup grid of the built-in environments
// where a click on a tile picks one (the popup stays open). Self-contained: the owner hands it a
// two-way binding to the settings and turns each change into a document change.
//
// Pictures come from the environment cache on a worker thread; when the id changes quickly, only
// the latest id's thumbnail is shown.
#pragma once

#include "model/materials/MaterialContents.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QGridLayout;
class QToolButton;

namespace pivora {

struct SceneEnvironment;

// The environment map as a small picture for the sidebar (HDR maps tone-mapped); null when the
// fetch fails or gives no picture. Blocking.
QImage environmentThumbnail(const std::string& id, QSize size);

class EnvironmentStoreView;

class EnvironmentPresetEditor : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<MaterialContents::EnvironmentPresetSettings()> get;
        std::function<void(const MaterialContents::EnvironmentPresetSettings&)> set;
    };
    explicit EnvironmentPresetEditor(Binding binding, QWidget* parent = nullptr);
    ~EnvironmentPresetEditor() override;

    // Reads the bound id again (call when it changed from outside).
    void loadCurrent();
    std::optional<std::string> currentName() const;
    QPushButton* button() const { return m_button; }
    EnvironmentStoreView* store() const { return m_store; }
    bool isShowingStore() const;
    const QImage& currentImage() const { return m_currentImage; }

signals:
    void currentImageChanged();

private:
    void showStore();
    void pick(const std::string& id);

    Binding m_binding;
    QPushButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
    EnvironmentStoreView* m_store = nullptr;
    QImage m_currentImage;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

// The grid of the built-in environments, in catalogue order; each tile shows its map once it has
// loaded and cannot be picked before. The tile of the selected id has a ring.
class EnvironmentStoreView : public QWidget {
    Q_OBJECT
public:
    explicit EnvironmentStoreView(std::function<void(const std::string&)> pick, QWidget* parent = nullptr);
    void setSelectedId(const std::string& id);
    const std::string& selectedId() const { return m_selected; }
    // The tiles in catalogue order (their object names are the ids).
    const std::vector<QToolButton*>& tiles() const { return m_tiles; }
    // Starts loading every tile's picture.
    void loadImages();

private:
    std::function<void(const std::string&)> m_pick;
    std::vector<QToolButton*> m_tiles;
    std::string m_selected;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace pivora
