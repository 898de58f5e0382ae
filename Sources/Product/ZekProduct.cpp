// The product's class table: the one place where a declaration tag is bound to a
// class, its factory and the registrar of its handler table. Rows stay in ascending
// byte order of their tags; CApplication::init registers them once at start-up.
#include "CApplication.h"

#include "CAttrDoubler.h"
#include "CAudioEnv.h"
#include "CAudioInterfaceBase.h"
#include "CAudioInterfaceClient.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CAudioProcessDef.h"
#include "CAudioProcessLinkDef.h"
#include "CAudioVizCollector.h"
#include "CObject.h"
#include "CParamBridge.h"
#include "CParamInterfaceConnector.h"
#include "CSharedAttribute.h"
#include "CIntervalTimer.h"
#include "CTimer.h"
#include "CDynamicColor.h"
#include "CDynamicPalette.h"
#include "CControlArray.h"
#include "CControlSurface.h"
#include "CControlSurfaceLayer.h"
#include "CDynListPresets.h"
#include "CPluginControl.h"
#include "CDynListValueList.h"
#include "CDynListWhatsNew.h"
#include "CParamGroupSelector.h"
#include "CValueListAudio.h"
#include "CTextView.h"
#include "Controls/CButtonAB.h"
#include "Controls/CButtonOK.h"
#include "Controls/CCaption.h"
#include "Controls/CColorFill.h"
#include "Controls/CColorPicker.h"
#include "Controls/CFrame.h"
#include "Controls/CGradientBase.h"
#include "Controls/CGroupLabel.h"
#include "Controls/CHistory.h"
#include "Controls/CLastCheckDate.h"
#include "Controls/CParamGroupController.h"
#include "Controls/CPicture.h"
#include "Controls/CPluginInfoList.h"
#include "Controls/CPresetManager.h"
#include "Controls/CQuickPresetSelector.h"
#include "Controls/CReadOut.h"
#include "Controls/CRuler.h"
#include "Controls/CSelectorFPS.h"
#include "Controls/CSelectorGroup.h"
#include "Controls/CSelectorScale.h"
#include "Controls/CWinDrag.h"
#include "CGlobalSettings.h"
#include "CUIEventBridge.h"
#include "CMinMax.h"
#include "CUIParam.h"
#include "CScrollerBar.h"
#include "CSimpleSlider.h"
#include "CUIParamController.h"
#include "CUIParamConverter.h"
#include "CUpdateTimer.h"
#include "CUpdateTimerGroup.h"
#include "CView.h"
#include "CVizExchange.h"
#include "CViewCommand.h"
#include "CViewState.h"
#include "CWindowRenderer.h"
#include "CStateSwitch.h"
#include "CStyle.h"
#include "CURLOpener.h"
#include "CWindowCloser.h"
#include "CWindowOpener.h"
#include "CWindowSharedData.h"
#include "Converters/CAudioParamConverterUnits.h"
#include "Filters/CAudioFilterFIRSplineGen.h"
#include "Filters/CAudioFilterGenArray.h"
#include "Filters/CAudioParamFilterBypass.h"
#include "Filters/CAudioParamFilterMB.h"
#include "Processes/CModBypass.h"
#include "Processes/CModFilterFIR.h"
#include "Processes/CModGain.h"
#include "Processes/CModMSCoder.h"
#include "Processes/CModNode.h"
#include "Processes/CModOutput.h"
#include "Processes/CModRouter.h"
#include "Resources/CBrushSetObject.h"
#include "Resources/CColorSwatch.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "VST/CAudioCCTable.h"
#include "VST/CAudioExtParam.h"

namespace zek {

namespace {
// The registrar of every class that answers only what all objects answer.
constexpr auto PlainRegistrar = &CObject::registerHandlers;
} // namespace

// Each row picks its factory and its registrar separately, so the two may name different classes:
// "ui:picture" builds a CPicture but takes CView's handlers, and "ui:control-surface" takes those
// of CControlSurfaceEvents. A class given PlainRegistrar here gets only CObject's handlers from
// its row, so one that gains handlers of its own needs its registrar named here too. In byte order
// a tag precedes its own extensions ("ui:view", then "ui:view-color-slot"), and '-' (0x2D)
// precedes letters, which puts "ui:win-error-message" before "ui:window-closer". The last row has
// null pointers and binds no class; new rows go above it.
CApplication::CCreatorRow const CApplication::Creators[] = {
    {"audio:audio-env", &CAudioEnv::create, PlainRegistrar},
    {"audio:cctable", &CAudioCCTable::create, PlainRegistrar},
    {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers},
    {"audio:cvt-freq", &CAudioParamConverterFreq::create, PlainRegistrar},
    {"audio:cvt-gain", &CAudioParamConverterGain::create, PlainRegistrar},
    {"audio:cvt-real", &CAudioParamConverterReal::create, PlainRegistrar},
    {"audio:cvt-text", &CAudioParamConverterText::create, PlainRegistrar},
    {"audio:cvt-time", &CAudioParamConverterTime::create, PlainRegistrar},
    {"audio:ext-param", &CAudioExtParam::create, PlainRegistrar},
    {"audio:ext-param-list", &CAudioExtParamList::create, PlainRegistrar},
    {"audio:fltgen-array", &CAudioFilterGenArray::create, PlainRegistrar},
    {"audio:fltgen-array-item", &CAudioFilterGenArrayItem::create, PlainRegistrar},
    {"audio:fltgen-firspline", &CAudioFilterFIRSplineGen::create, PlainRegistrar},
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::registerHandlers},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers},
    {"audio:modBypass", &CModBypass_create, &CModBypass_registerHandlers},
    {"audio:modFilterFIR", &CModFilterFIR_create, &CModFilterFIR_registerHandlers},
    {"audio:modGain", &CModGain_create, &CModGain_registerHandlers},
    {"audio:modMSCoder", &CModMSCoder_create, &CModMSCoder_registerHandlers},
    {"audio:modNode", &CModNode_create, &CModNode_registerHandlers},
    {"audio:modOutput", &CModOutput_create, &CModOutput_registerHandlers},
    {"audio:modRouter", &CModRouter_create, &CModRouter_registerHandlers},
    {"audio:param", &CAudioParamDef::create, PlainRegistrar},
    {"audio:param-alloc", &CAudioParamAllocDef::create, PlainRegistrar},
    {"audio:param-collector", &CAudioParamCollector::create, PlainRegistrar},
    {"audio:param-filter-bypass-group-solo", &CAudioParamFilterBypassGroupSoloDef::create, PlainRegistrar},
    {"audio:param-filter-bypass-ms", &CAudioParamFilterBypassMSDef::create, PlainRegistrar},
    {"audio:param-filter-mb", &CAudioParamFilterMBDef::create, PlainRegistrar},
    {"audio:param-registry", &CAudioParamRegistry::create, PlainRegistrar},
    {"audio:param-remap", &CAudioParamRemapDef::create, PlainRegistrar},
    {"audio:param-shared-storage", &CAudioParamSharedStorage::create, PlainRegistrar},
    {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create, PlainRegistrar},
    {"audio:process-def", &CAudioProcessDef::create, PlainRegistrar},
    {"audio:process-link", &CAudioProcessLinkDef::create, PlainRegistrar},
    {"audio:viz-collector", &CAudioVizCollector::create, PlainRegistrar},
    {"brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers},
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::registerHandlers},
    {"core:object", &CObject::create, PlainRegistrar},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers},
    {"core:timer", &CTimer::create, &CTimer::registerHandlers},
    {"font", &CFontObject::create, PlainRegistrar},
    {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create, PlainRegistrar},
    {"other:param-interface-client-connector-uni", &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnectorUni::registerHandlers},
    //
    // ---- User-interface rows ("ui:button-ab" ... "ui:window-shared-data") ----
    // The editor's classes join here, in byte order. "ui:param-data", "ui:state-data"
    // and "ui:textview-p" use CObject::create with the plain registrar; "ui:frame"
    // and "ui:shadow" share CFrame::create.
    {"ui:button-ab", &CButtonAB::create, &CButtonAB::registerHandlers},
    {"ui:button-base", &CButton::create, &CButton::registerHandlers},
    {"ui:button-ok", &CButtonOK::create, &CButtonOK::registerHandlers},
    {"ui:caption", &CCaption::create, &CCaption::registerHandlers},
    {"ui:color-fill", &CColorFill::create, &CView::registerHandlers},
    {"ui:color-picker", &CColorPicker::create, &CColorPicker::registerHandlers},
    {"ui:color-swatch", &CColorSwatch::create, PlainRegistrar},
    {"ui:control-array", &CControlArray::create, &CControlArray::registerHandlers},
    {"ui:control-surface", &CControlSurface::create, &CControlSurfaceEvents::registerHandlers},
    {"ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers},
    {"ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerHandlers},
    {"ui:dynamic-palette", &CDynamicPalette::create, &CDynamicPalette::registerHandlers},
    {"ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::registerHandlers},
    {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers},
    {"ui:dynlist-whats-new", &CDynListWhatsNew::create, PlainRegistrar},
    {"ui:frame", &CFrame::create, &CView::registerHandlers},
    {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
    {"ui:gradient-base", &CGradientBase::create, &CView::registerHandlers},
    {"ui:group-label", &CGroupLabel::create, &CGroupLabel::registerHandlers},
    {"ui:history", &CHistory::create, &CHistory::registerHandlers},
    {"ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerHandlers},
    {"ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::registerHandlers},
    {"ui:min-max", &CMinMax::create, &CMinMax::registerHandlers},
    {"ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers},
    {"ui:param-data", &CObject::create, PlainRegistrar},
    {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::registerHandlers},
    {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
    {"ui:picture", &CPicture::create, &CView::registerHandlers},
    {"ui:plugin-control", &CPluginControl::create, &CPluginControl::registerHandlers},
    {"ui:plugin-infolist", &CPluginInfoList::create, &CPluginInfoList::registerHandlers},
    {"ui:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers},
    {"ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::registerHandlers},
    {"ui:readout", &CReadOut::create, &CReadOut::registerHandlers},
    {"ui:ruler", &CRuler::create, &CRuler::registerHandlers},
    {"ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::registerHandlers},
    {"ui:selector-fps", &CSelectorFPS::create, &CSelectorFPS::registerHandlers},
    {"ui:selector-group", &CSelectorGroup::create, &CSelectorGroup::registerHandlers},
    {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::registerHandlers},
    {"ui:shadow", &CFrame::create, &CView::registerHandlers},
    {"ui:simple-slider", &CSimpleSlider::create, &CSimpleSlider::registerHandlers},
    {"ui:spotlight-base", &CSpotlightBase::create, &CView::registerHandlers},
    {"ui:state-data", &CObject::create, PlainRegistrar},
    {"ui:state-switch", &CStateSwitch::create, PlainRegistrar},
    {"ui:status-line-controller", &CStatusLineController::create, &CView::registerHandlers},
    {"ui:style", &CStyle::create, &CStyle::registerHandlers},
    {"ui:textview", &CTextView::create, &CTextView::registerHandlers},
    {"ui:textview-p", &CObject::create, PlainRegistrar},
    {"ui:ui-event-bridge", &CStdEventBridge::create, PlainRegistrar},
    {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
    {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers},
    {"ui:ui-param-converter", &CUIParamConverter::create, PlainRegistrar},
    {"ui:update-timer", &CUpdateTimer::create, &CUpdateTimer::registerHandlers},
    {"ui:update-timer-group", &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers},
    {"ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers},
    {"ui:value-list", &CValueListAudio::create, &CValueListAudio::registerHandlers},
    {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers},
    {"ui:view", &CView::create, &CView::registerHandlers},
    {"ui:view-color-slot", &CViewColorSlot::create, PlainRegistrar},
    {"ui:view-command", &CViewCommand::create, PlainRegistrar},
    {"ui:view-state", &CViewState::create, PlainRegistrar},
    {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
    {"ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::registerHandlers},
    {"ui:window-closer", &CWindowCloser::create, &CWindowCloser::registerHandlers},
    {"ui:window-drag", &CWinDrag::create, &CView::registerHandlers},
    {"ui:window-opener", &CWindowOpener::create, &CWindowOpener::registerHandlers},
    {"ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerHandlers},
    {"ui:window-shared-data", &CWindowSharedData::create, PlainRegistrar},
    {"", nullptr, nullptr},
};

} // namespace zek
