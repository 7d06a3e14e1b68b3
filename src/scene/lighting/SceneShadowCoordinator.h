// Turns a document's shadow look (none, the baked planes of the device models and the device
// scene, or a rendered real shadow) into the state of the scene that shows the document. It keeps
// what it applied last so that a change of only the real shadow's settings does not redo the rest.
//
// The canvas owns one coordinator and calls apply, forced after (re)assembly and device changes,
// unforced whenever the document's shadow look changes; offscreen renderers call it once on their
// own scene. Main thread.
#pragma once

#include "state/ShadowAppearance.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pivora {

class Device;
class Node;
class PivoraState;
class RealShadowController;
class Scene;

class SceneShadowCoordinator {
public:
    void apply(const ShadowAppearance& appearance, const std::shared_ptr<Scene>& scene,
               const std::vector<std::shared_ptr<Device>>& devices, PivoraState& state, bool force);

    const std::shared_ptr<RealShadowController>& realShadowController() const { return m_realShadowController; }

    // Every node the baked look shows and the other looks hide, each once, in a fixed order.
    static std::vector<std::shared_ptr<Node>> bakedShadowNodes(const Scene& scene,
                                                               const std::vector<std::shared_ptr<Device>>& devices,
                                                               const PivoraState& state);
    static void restoreHiddenStates(const std::vector<std::pair<std::shared_ptr<Node>, bool>>& states);
    static void applyBakedShadowPosition(const std::string& name, const std::vector<double>* stored, const PivoraState& state);
    static void applyBakedShadowScale(const std::string& name, const std::vector<double>* stored, const PivoraState& state);

    // The baked shadow the document shows: its chosen name, else the scene's visible one.
    static std::optional<std::string> currentMultiShadowName(const PivoraState& state);
    // The stored intensity, offset or scale of the current baked shadow put on the device scene's
    // planes (nothing without a current name or planes; no intensity entry changes nothing).
    static void applyMultiShadowIntensity(const PivoraState& state);
    static void applyMultiShadowPosition(const PivoraState& state);
    static void applyMultiShadowScale(const PivoraState& state);
    // Every shown device takes the legacy shadow intensity; a connected one whose intensity changed
    // also shows it on its model's shadow plane.
    static void applyLegacyShadowIntensity(double intensity, const std::vector<std::shared_ptr<Device>>& devices);

private:
    void tearDown();

    std::weak_ptr<Scene> m_appliedScene;
    std::optional<ShadowAppearance> m_appliedAppearance;
    std::shared_ptr<RealShadowController> m_realShadowController;
};

}  // namespace pivora
