// The names of the notifications that parts of a document window send each other, and the centre each
// travels on. Document-state names ("rs." prefix) are posted on the document hub's own centre, most of
// them through `PivoraState::notify`; renderer and editor names also travel on the hub's centre; the
// last group concerns the whole application and travels on the process-wide default centre.
//
// The strings are part of the system's vocabulary and are kept exactly as they are, including the
// lower-case ones and the "rady" spelling of the cloud-scene name.
#pragma once

#include <string>

namespace pivora::NotificationName {

// ---- document state, hub centre ------------------------------------------------------------------
inline const std::string documentWasChanged = "rs.documentWasChanged";
inline const std::string viewportWantsToRestore = "rs.viewportwantstorestore";
inline const std::string keyframesChanged = "rs.keyframeschanged";
inline const std::string deviceTransformAnimationUnitsChanged = "rs.deviceTransformAnimationUnitsChanged";
inline const std::string deviceLevitationAnimationUnitsChanged = "rs.deviceLevitationAnimationUnitsChanged";
inline const std::string deviceLidRotationAnimationUnitsChanged = "rs.deviceLidRotationAnimationUnitsChanged";
inline const std::string deviceScreenScrollAnimationUnitsChanged = "rs.deviceScreenScrollAnimationUnitsChanged";
inline const std::string deviceScreenContentAnimationUnitsChanged = "rs.deviceScreenContentAnimationUnitsChanged";
inline const std::string screenVideoAudioChanged = "rs.screenVideoAudioChanged";
inline const std::string deviceScreenMaterialTransformChanged = "rs.deviceScreenMaterialTransformChanged";
inline const std::string focusBlurUnitsChanged = "rs.focusBlurUnitsChanged";
inline const std::string labelStoreUpdated = "rs.labelStoreUpdated";
inline const std::string aspectRatioUpdated = "rs.aspectRatioUpdated";
inline const std::string inspectorTabChanged = "rs.inspectorTabChanged";
inline const std::string cameraSettingsChanged = "rs.cameraSettingsChanged";
inline const std::string animationStateScenePlayingChanged = "rs.animationStateScenePlayingChanged";
inline const std::string animationStateAnimationsActivenessChanged = "rs.animationStateAnimationsActivenessChanged";
inline const std::string totalDurationChanged = "rs.totalDurationChanged";
inline const std::string timelineFitRequested = "rs.timelineFitRequested";
inline const std::string sceneTimeChanged = "rs.sceneTimeChanged";
inline const std::string selectedKeyframesChanged = "rs.selectedKeyframesChanged";
inline const std::string selectedAnimationKeyframesChanged = "rs.selectedAnimationKeyframesChanged";
inline const std::string selectedDeviceTransformAnimationUnitsChanged = "rs.selectedDeviceTransformAnimationUnitsChanged";
inline const std::string selectedDeviceAnimationUnitsChanged = "rs.selectedDeviceAnimationUnitsChanged";
inline const std::string text2DUnitsChanged = "rs.text2DUnitsChanged";
inline const std::string selectedText2DUnitsChanged = "rs.selectedText2DUnitsChanged";
inline const std::string text2DLayerArrangementRequested = "rs.text2DLayerArrangementRequested";
inline const std::string presentingKeyframeChanged = "rs.presentingKeyframeChanged";
inline const std::string keyframePropertiesChanged = "rs.keyframePropertiesChanged";
inline const std::string deviceTransformAnimationUnitPropertiesChanged = "rs.deviceTransformAnimationUnitPropertiesChanged";
inline const std::string animationStateChanged = "rs.animationStateChanged";
inline const std::string sceneEditChromeVisibilityChanged = "rs.sceneEditChromeVisibilityChanged";
inline const std::string sceneAppearanceChanged = "rs.sceneAppearanceChanged";
inline const std::string renderConfigChanged = "rs.renderConfigChanged";
inline const std::string audioUnitsChanged = "rs.audioUnitsChanged";
inline const std::string selectedAudioUnitsChanged = "rs.selectedAudioUnitsChanged";
inline const std::string multiShadowChanged = "rs.multishadowchanged";
inline const std::string sceneSetupDidFinish = "rs.scenesetupdidfinish";
inline const std::string cloudSceneReady = "rs.cloudscenerady";

// ---- rendering, editing and automation, hub centre ----------------------------------------------
inline const std::string bounceMovieButton = "cab.bounceMovieButton";
inline const std::string userWantsToCancelRendering = "userwantstocancelrendering";
inline const std::string rendererCalculatedFrameCount = "rendererCalculatedFrameCount";
inline const std::string rendererCompletedRenderStep = "rendererCompletedRenderStep";
inline const std::string rendererRenderedAnImage = "rendererRenderedAnImage";
inline const std::string rendererFinishedWithURL = "rendererFinishedWithURL";
inline const std::string snapshotRendererPreparing = "snapshotRendererPreparing";
inline const std::string canvasChangedScene = "canvas.changedScene";
inline const std::string debugCustom1 = "debug.custom1";
inline const std::string debugCustom2 = "debug.custom2";
inline const std::string keyboardPositionPresetSelected = "keyboard.positionPresetSelected";
inline const std::string editorHitTest = "pivora.editor.hittest";
inline const std::string editorClickedScene = "pivora.editor.clickedScene";

// ---- default centre ------------------------------------------------------------------------------
inline const std::string aDocumentWillClose = "rs.aDocumentWillClose";
inline const std::string captureDeviceConnected = "pivora.capturedeviceconnected";
inline const std::string captureDeviceDisconnected = "pivora.capturedevicedisconnected";
inline const std::string templatesStoreReady = "templates.store.ready";
inline const std::string templatesStoreUpdated = "templates.store.updated";

}  // namespace pivora::NotificationName
