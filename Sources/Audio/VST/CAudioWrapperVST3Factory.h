#pragma once
// The plug-in factory: describes the product's one audio-effect class from the "shared::project"
// attributes and creates CAudioWrapperVST3 instances. One factory per process, made by the first
// GetPluginFactory and kept until its last release. UI thread.
#include "vst3/VstObject.h"

namespace zek {

class CAudioWrapperVST3Factory : public vst3::VstObject<vst3::IPluginFactory3> {
public:
    // The factory with one more reference for the caller; null when the shared tree is missing or
    // "plugin-uuid" is not a well-formed id.
    static vst3::IPluginFactory* acquire();

    vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
    vst3::int32 countClasses() override { return 1; }
    vst3::tresult getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override;
    vst3::tresult createInstance(const vst3::TUID cid, const vst3::TUID iid, void** obj) override;
    vst3::tresult getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override;
    vst3::tresult getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) override;
    // A context that answers Linux::IRunLoop drives the framework's main loop while the factory lives.
    vst3::tresult setHostContext(vst3::FUnknown* context) override;

private:
    CAudioWrapperVST3Factory() = default;
    ~CAudioWrapperVST3Factory() override;

    vst3::PFactoryInfo factoryInfo_{};
    vst3::PClassInfo2 classInfo_{};
};

} // namespace zek
