#pragma once
// The plug-in's editor view ("editor") for X11 hosts: records the host's parent window and frame
// and passes size requests between host and instance. Reference-counted; the host holds it from
// createView until its last release. The instance outlives its views. UI thread.
#include "vst3/VstObject.h"
#include "vst3/VstView.h"

namespace zek {

class CAudioWrapper;

class CAudioWrapperVST3Editor : public vst3::VstObject<vst3::IPlugView> {
public:
    CAudioWrapperVST3Editor(CAudioWrapper* wrapper, int width, int height, bool resizable);

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override;
    vst3::tresult onWheel(float distance) override;
    // Keys the host hands over go to the editor window that holds the key focus;
    // a key without a character is left to the host.
    vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

    void* getParent() const { return parent_; }

private:
    ~CAudioWrapperVST3Editor() override;

    CAudioWrapper* wrapper_;
    vst3::ViewRect rect_;
    bool resizable_;
    void* parent_ = nullptr;
    vst3::IPlugFrame* frame_ = nullptr; // not owned: the host keeps it alive while set
};

} // namespace zek
