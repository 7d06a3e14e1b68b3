// The sheet a Cinema still renders under: the document's scene is taken on the main thread, traced on
// a worker thread, and the sheet shows the stage ("Preparing scene…", "Rendering image…", "Saving
// image…"), the share of samples done and a Cancel button. Cancel (or closing the sheet) stops the
// trace within a tile's work and writes nothing. While the path tracer refines, the sheet shows its
// picture so far (after the first sample, then every half second). The file is written back on the main thread; the
// sheet then closes and `finished` gets the file, or the failure's sentence, or neither after a cancel.
#pragma once

#include "export/SnapshotConfig.h"

#include <QDialog>
#include <QImage>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pivora {

class RenderingView;
class Shared;

struct StillRenderOutcome {
    std::optional<std::filesystem::path> written;
    std::optional<std::string> error;  // a sentence for the user; neither is set after a cancel
};

class StillRenderProgressSheet : public QDialog {
    Q_OBJECT
public:
    // Throws pivora::Error when the document cannot give a scene (nothing is shown then).
    static StillRenderProgressSheet* start(const std::shared_ptr<Shared>& shared, const std::filesystem::path& destination,
                                           const SnapshotConfig& config, QWidget* window,
                                           std::function<void(const StillRenderOutcome&)> finished);
    // "Pivora", "Pivora Cinema" or "Blender Cycles".
    static std::string title(StillRenderEngine engine);

    void cancel();  // once; later presses change nothing
    const std::string& stage() const { return m_stage; }
    double fraction() const { return m_fraction; }
    bool isCancelling() const { return m_cancelling; }
    // The latest picture of the render in progress (null before the first and after the end).
    const QImage& previewImage() const { return m_preview; }
    RenderingView* renderingView() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    StillRenderProgressSheet(StillRenderEngine engine, QWidget* parent);
    void refresh();
    void end(const StillRenderOutcome& outcome);

    std::string m_title;
    std::string m_stage = "Preparing scene\u2026";
    double m_fraction = 0;
    bool m_indeterminate = true;
    QImage m_preview;
    bool m_cancelling = false;
    bool m_ended = false;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::function<void(const StillRenderOutcome&)> m_finished;
    RenderingView* m_view = nullptr;
};

}  // namespace pivora
