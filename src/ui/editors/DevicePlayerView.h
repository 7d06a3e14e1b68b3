// The movie player view that plays a device recording back: the player's current picture, fitted
// into the view on black. Its content overlay is a fresh "Hi there" button on every request, with
// nothing connected to it.
#pragma once

#include <QWidget>

#include <memory>

class QPushButton;
class QTimer;

namespace pivora {

class VideoPlayer;

class DevicePlayerView : public QWidget {
public:
    explicit DevicePlayerView(QWidget* parent = nullptr);
    ~DevicePlayerView() override;

    void setPlayer(std::shared_ptr<VideoPlayer> player);
    const std::shared_ptr<VideoPlayer>& player() const { return m_player; }

    // A new button, owned by the view, made anew on every call.
    QPushButton* contentOverlayView();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<VideoPlayer> m_player;
    QTimer* m_refresh = nullptr;
};

}  // namespace pivora
