// The overlay over the canvas while a document's scene assembles: filled with the control background
// and holding one centred progress bar at most 150 points wide (indeterminate while assembling, the
// download's fraction while the scene is downloaded). Once the assembly has finished it hides and the
// canvas shows through. It follows the document state's progress for the life of the window.
#pragma once

#include <memory>

#include <QWidget>

#include "model/scene/SceneAssemblyProgress.h"
#include "platform/foundation/Published.h"

class QProgressBar;

namespace pivora {

class PivoraState;

class SceneAssemblyLoadingView : public QWidget {
public:
    static constexpr int loaderWidth = 150;

    // Covers `canvasView` (pinned to its edges) and follows `state`.
    SceneAssemblyLoadingView(QWidget* canvasView, const std::shared_ptr<PivoraState>& state);
    ~SceneAssemblyLoadingView() override;

    // Shows the given stage: nothing for didFinish, else the bar.
    void showProgress(const SceneAssemblyProgress& progress);
    const SceneAssemblyProgress& shownProgress() const { return m_progress; }
    QProgressBar* bar() const { return m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();

    std::weak_ptr<PivoraState> m_state;
    SceneAssemblyProgress m_progress = SceneAssemblyProgress::isWaiting;
    QProgressBar* m_bar = nullptr;
    AnyCancellable m_subscription;
    bool m_refreshScheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pivora
