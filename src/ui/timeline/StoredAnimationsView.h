// The animation sidebar's list of built-in preset animations: a hint, then a grid of tiles, one per
// preset with a movie, in the store's order. A click on a tile hands the preset to the callback.
// Tiles are made afresh, each with its own playback model, whenever the store's presets change.
#pragma once

#include "ui/timeline/StoredAnimationView.h"
#include "ui/timeline/StoredAnimationsModel.h"

#include <QScrollArea>

#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QShowEvent;
class QResizeEvent;

namespace pivora {

class StoredAnimationsView : public QScrollArea {
    Q_OBJECT
public:
    // The folder the preset files are looked up in: what the application's start-up names (its
    // resource folder's presets), else the application's own folder.
    static std::filesystem::path defaultResourceDirectory();
    static std::function<std::filesystem::path()>& defaultResourceDirectoryProvider();

    // The view owns `store` (a new, empty one when none is given); it loads the presets when it is
    // first shown.
    explicit StoredAnimationsView(StoredAnimationsModel::Callback callback = {},
                                  std::shared_ptr<AnimationPresetStore> store = nullptr,
                                  std::filesystem::path resourceDirectory = defaultResourceDirectory(),
                                  QWidget* parent = nullptr);
    ~StoredAnimationsView() override;

    StoredAnimationsModel& model() { return model_; }
    void setCallback(StoredAnimationsModel::Callback callback) { model_.setCallback(std::move(callback)); }

    QLabel* hintLabel() const { return hint_; }
    const std::vector<StoredAnimationView*>& tiles() const { return tiles_; }
    int columnCount() const { return columns_.count; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild(const std::vector<StoredAnimationsModel::Entry>& entries);
    void relayout();

    StoredAnimationsModel model_;
    QLabel* hint_ = nullptr;
    QWidget* gridHost_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<StoredAnimationView*> tiles_;
    StoredAnimationsModel::ColumnLayout columns_;
    bool appeared_ = false;
    AnyCancellable subscription_;
};

// Hosts a StoredAnimationsView without callback and with a new store, as a window's or sidebar's
// subview; whoever owns it installs the callback through rootView().
class StoredAnimationsHostingView : public QWidget {
    Q_OBJECT
public:
    explicit StoredAnimationsHostingView(QWidget* parent = nullptr);

    StoredAnimationsView& rootView() { return *rootView_; }

private:
    StoredAnimationsView* rootView_ = nullptr;
};

}  // namespace pivora
