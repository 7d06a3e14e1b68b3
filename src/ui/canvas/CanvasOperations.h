// Puts the canvas's file drops, paste and right-click menus on a document window's canvas: drops
// are hit-tested against the devices under the pointer, paste fills the selected device, and the
// context menu acts on what lies under the pointer. Main thread only.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace pivora {

class CanvasViewController;

struct CanvasWindowHooks {
    QWidget* window = nullptr;
    std::function<void()> exportImage;
    std::function<void()> exportMovie;
};

void installCanvasOperations(const std::shared_ptr<CanvasViewController>& canvas, CanvasWindowHooks hooks);

}  // namespace pivora
