// Exports in window tests: a flat picture as PNG bytes, and a small H.264 movie of a document made
// through the export window's render modal, waited for.
#pragma once

#include "testsupport/TestImages.h"

#include "app/tests/WindowTestSupport.h"
#include "export/RenderConfig.h"
#include "ui/export/ExportWindow.h"
#include "ui/export/RenderResultViews.h"
#include "ui/export/RenderingModalModel.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pivora::testing {


// A 320 × 180 H.264 MP4 at `fps` of the whole timeline, written as `file`; the finished render's
// model (null when no render modal opened).
inline std::shared_ptr<RenderingModalModel> exportThumbnailMovie(const std::shared_ptr<Document>& document,
                                                                 const std::filesystem::path& file, int fps,
                                                                 int timeoutMs = 20000) {
    auto state = document->shared()->pivoraState();
    auto config = state->values().renderConfig->copy();
    config->mode = RenderMode::mov;
    config->size = ResolutionCategory::thumbnail;
    config->fps = fps;
    config->codec = VideoCodecType::h264;
    config->container = VideoContainer::mp4;
    config->destinationDirectory = file.parent_path().string();
    config->setDestinationFileName(file.filename().string());
    auto* window = windowOf(document);
    if (!window) return nullptr;
    ExportWindow::startRender(document->shared(), config, window->window());
    auto* modal = qobject_cast<RenderUIView*>(ExportWindow::lastDialog());
    if (!modal) return nullptr;
    auto model = modal->model();
    QElapsedTimer timer;
    timer.start();
    while (!model->finishedRendering && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return model;
}

}  // namespace pivora::testing
