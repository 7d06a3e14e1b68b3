// The animation sidebar's list of built-in preset animations: a hint, then a grid of tiles, one per
// preset with a movie, in the store's order. A click on a tile hands the preset to the callback.
#pragma once

#include "ui/timeline/StoredAnimationsModel.h"

#include <QPushButton>
#include <QScrollArea>

#include <vector>

class QGridLayout;
class QLabel;
class QShowEvent;
class QResizeEvent;

namespace pivora {

// One preset's tile: its friendly name, and the movie it stands for.
class StoredAnimationTile : public QPushButton {
    Q_OBJECT
public:
    StoredAnimationTile(const StoredAnimationsModel::Entry& entry, QWidget* parent = nullptr);

    const Uuid& presetId() const { return presetId_; }
    const std::filesystem::path& movieFileURL() const { return movieFileURL_; }

private:
    Uuid presetId_;
    std::filesystem::path movieFileURL_;
};

class StoredAnimationsView : public QScrollArea {
    Q_OBJECT
public:
    // The folder the preset movies are looked up in: the application's own folder.
    static std::filesystem::path defaultResourceDirectory();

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
    const std::vector<StoredAnimationTile*>& tiles() const { return tiles_; }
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
    std::vector<StoredAnimationTile*> tiles_;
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
