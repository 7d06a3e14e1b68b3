#include "ui/export/StillRenderProgressSheet.h"

#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "render/StillRenderScene.h"
#include "ui/export/CinemaStill.h"
#include "ui/export/RenderResultViews.h"
#include "ui/export/StillExport.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <thread>

namespace pivora {

std::string StillRenderProgressSheet::title(StillRenderEngine engine) {
    switch (engine) {
    case StillRenderEngine::realtime: return "Pivora";
    case StillRenderEngine::pathtracing: return "Pivora Cinema";
    case StillRenderEngine::cycles: return "Blender Cycles";
    }
    return "Pivora";
}

StillRenderProgressSheet::StillRenderProgressSheet(StillRenderEngine engine, QWidget* parent)
    : QDialog(parent), m_title(title(engine)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("stillRenderProgress");
    setWindowTitle(QString::fromStdString(m_title));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    m_view = new RenderingView(this);
    m_view->cancel = [this] { cancel(); };
    column->addWidget(m_view);
    // 80% of the window, within 650 × 500 and 1200 × 800.
    const QSize window = parent ? parent->window()->frameGeometry().size() : QSize(0, 0);
    resize(std::max(650, std::min(int(0.8 * window.width()), 1200)), std::max(500, std::min(int(0.8 * window.height()), 800)));
    refresh();
}

void StillRenderProgressSheet::refresh() {
    m_view->update(int(m_fraction * 100), m_fraction, m_title, m_cancelling,
                   m_preview.isNull() ? std::nullopt : std::optional<QImage>(m_preview), m_stage, m_indeterminate);
}

void StillRenderProgressSheet::cancel() {
    if (m_cancelling || m_ended) return;
    m_cancelling = true;
    m_stage = "Canceling\u2026";
    m_cancel->store(true);
    refresh();
}

void StillRenderProgressSheet::closeEvent(QCloseEvent* event) {
    // Closed by the user: the render is cancelled and the caller hears so now; the worker's own
    // report then finds the sheet gone.
    cancel();
    if (!m_ended) {
        m_ended = true;
        if (auto finished = std::move(m_finished)) finished({});
    }
    QDialog::closeEvent(event);
}

void StillRenderProgressSheet::end(const StillRenderOutcome& outcome) {
    m_ended = true;
    auto finished = std::move(m_finished);
    close();
    if (finished) finished(outcome);
}

StillRenderProgressSheet* StillRenderProgressSheet::start(const std::shared_ptr<Shared>& shared,
                                                          const std::filesystem::path& destination,
                                                          const SnapshotConfig& config, QWidget* window,
                                                          std::function<void(const StillRenderOutcome&)> finished) {
    PreparedStill prepared = prepareStill(shared, config);
    auto render = ExportServices::shared().renderCinemaStill;
    if (!render) throw Error(cinemaStillUnavailableSentence());
    // The export is under way until the worker has reported back, whatever became of the sheet.
    if (auto& tell = ExportServices::shared().stillExportActivity) tell(shared, true);
    auto* sheet = new StillRenderProgressSheet(config.renderer, window);
    sheet->m_finished = std::move(finished);
    sheet->open();
    sheet->m_stage = "Rendering image\u2026";
    sheet->refresh();
    QPointer<StillRenderProgressSheet> guard(sheet);
    std::weak_ptr<Shared> weak = shared;
    auto cancelFlag = sheet->m_cancel;
    auto onMain = [guard](std::function<void(StillRenderProgressSheet&)> step) {
        DispatchQueue::main().async([guard, step = std::move(step)] {
            if (guard) step(*guard);
        });
    };
    // The worker owns what it reads: the scene taken above and the cancel flag. Whatever happens,
    // it reports back once on the main queue.
    std::thread([prepared = std::move(prepared), config, render, cancelFlag, onMain, weak, destination] {
        CinemaStillRequest request;
        request.screensLit = prepared.screensLit;
        request.cancel = cancelFlag.get();
        request.progress = [onMain](double fraction) {
            onMain([fraction](StillRenderProgressSheet& sheet) {
                if (sheet.m_cancelling) return;
                sheet.m_fraction = fraction;
                sheet.m_indeterminate = false;
                sheet.refresh();
            });
        };
        // The worker never waits for the main thread: each picture is handed over as a copy.
        request.preview = [onMain](const QImage& picture) {
            onMain([picture](StillRenderProgressSheet& sheet) {
                if (sheet.m_cancelling || sheet.m_ended) return;
                sheet.m_preview = picture;
                sheet.refresh();
            });
        };
        std::function<void(StillRenderProgressSheet&)> ending;
        try {
            QImage sceneAlone;
            if (hasBehindOverlaysAt(prepared.overlays, prepared.scene.sceneTime)) request.sceneAlone = &sceneAlone;
            QImage image = withSceneFade(render(prepared.scene, config, prepared.width, prepared.height, request),
                                         prepared, &sceneAlone);
            image = withOverlays(std::move(image), prepared, sceneAlone.isNull() ? nullptr : &sceneAlone);
            ending = [image = std::move(image), weak, destination, config](StillRenderProgressSheet& sheet) {
                if (sheet.m_cancelling) return sheet.end({});
                sheet.m_stage = "Saving image\u2026";
                sheet.refresh();
                auto hub = weak.lock();
                if (!hub) return sheet.end({});
                try {
                    auto written = saveStill(hub, image, destination, config);
                    sheet.m_preview = QImage();
                    sheet.m_fraction = 1;
                    sheet.m_indeterminate = false;
                    sheet.end({std::move(written), std::nullopt});
                } catch (const Error& error) {
                    sheet.end({std::nullopt, error.message()});
                }
            };
        } catch (const StillRenderCancelled&) {
            ending = [](StillRenderProgressSheet& sheet) { sheet.end({}); };
        } catch (const Error& error) {
            ending = [message = error.message()](StillRenderProgressSheet& sheet) { sheet.end({std::nullopt, message}); };
        } catch (const std::exception& error) {
            ending = [message = std::string(error.what())](StillRenderProgressSheet& sheet) {
                sheet.end({std::nullopt, message});
            };
        }
        onMain(std::move(ending));
        DispatchQueue::main().async([weak] {
            if (auto& tell = ExportServices::shared().stillExportActivity)
                if (auto hub = weak.lock()) tell(hub, false);
        });
    }).detach();
    return sheet;
}

}  // namespace pivora
