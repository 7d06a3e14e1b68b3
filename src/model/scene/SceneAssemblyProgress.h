// How far the assembly of a document's scene has come. The scene assembler writes it into the
// document state on the main thread; the loading overlay, document code and automation wait for
// `didFinish`. `isDownloadingLegacyDeviceNode` carries the completed fraction of the scene download.
#pragma once

namespace pivora {

struct SceneAssemblyProgress {
    enum Case { isDownloadingLegacyDeviceNode, isWaiting, didStart, didAddDeviceScene, didAddShownDevices, didFinish };

    SceneAssemblyProgress(Case c = isWaiting) : value(c) {}  // NOLINT: a plain case converts
    static SceneAssemblyProgress downloading(double fraction) {
        SceneAssemblyProgress p(isDownloadingLegacyDeviceNode);
        p.progress = fraction;
        return p;
    }

    Case value;
    double progress = 0;  // only for isDownloadingLegacyDeviceNode

    operator Case() const { return value; }  // NOLINT: lets callers switch over the stage
    // The order of the stages: waiting 0, started 1, downloading 2, device scene 3, devices 4, done 5.
    int rank() const;
    bool isAtLeast(const SceneAssemblyProgress& stage) const { return rank() >= stage.rank(); }

    // Same case, and for downloads the same fraction (a NaN fraction equals nothing).
    friend bool operator==(const SceneAssemblyProgress& a, const SceneAssemblyProgress& b) {
        if (a.value != b.value) return false;
        return a.value != isDownloadingLegacyDeviceNode || a.progress == b.progress;
    }
    friend bool operator==(const SceneAssemblyProgress& a, Case b) { return a == SceneAssemblyProgress(b); }
};

inline int SceneAssemblyProgress::rank() const {
    switch (value) {
    case isWaiting: return 0;
    case didStart: return 1;
    case isDownloadingLegacyDeviceNode: return 2;
    case didAddDeviceScene: return 3;
    case didAddShownDevices: return 4;
    case didFinish: return 5;
    }
    return 0;
}

}  // namespace pivora
