// What the document window's export controls open: the Image item's still save panel (then the
// render, the write and the result with its file actions), the Movie item's settings popover, the
// settings sheet of a preset from the export menu, and the start of a timeline export with its
// render modal. Messages go to the window through `message` (an alert; tests replace it).
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace pivora {

class RenderConfig;
class Shared;

struct ExportWindow {
    static void exportImage(const std::shared_ptr<Shared>& shared, QWidget* window);
    // Shows the settings under the anchor, or closes them when they are up.
    static void toggleMoviePopover(const std::shared_ptr<Shared>& shared, QWidget* anchor);
    // Installs the preset itself as the document's settings and shows them as a sheet.
    static void presentRenderSettings(const std::shared_ptr<Shared>& shared, QWidget* window,
                                      const std::shared_ptr<RenderConfig>& config);
    static void startRender(const std::shared_ptr<Shared>& shared, const std::shared_ptr<RenderConfig>& config,
                            QWidget* window);
    static std::function<void(QWidget* window, const QString& title, const QString& text)>& message();
    // The dialog last opened by these actions (the save panel, popover, sheet, result or modal).
    static QDialog* lastDialog();
};

}  // namespace pivora
