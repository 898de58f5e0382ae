/*
 * Builds the plug-in's factory object on demand and answers the host's questions from it. acquire
 * reads the project attributes once, into factoryInfo_ and classInfo_, and the getters afterwards
 * only copy out of those two, so later attribute changes do not show while the factory lives.
 * createInstance checks the asked-for class id against the same classInfo_. TheFactory links
 * acquire to the destructor, which clears it so that the next acquire builds afresh.
 */
#include "CAudioWrapperVST3Factory.h"

#include <cstring>

#include "CApplication.h"
#include "CAudioWrapperVST3.h"
#include "CAudioWrapperVST3Parameter.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CObject.h"
#include "CSystem.h"
#include "vst3/VstString.h"

namespace zek {

using namespace vst3;

namespace {
// The process's factory; null before the first GetPluginFactory and after the last release.
CAudioWrapperVST3Factory* TheFactory = nullptr;
constexpr char const* SdkVersion = "VST 3.5.1";
} // namespace

IPluginFactory* CAudioWrapperVST3Factory::acquire() {
    if (TheFactory) {
        TheFactory->addRef();
        return TheFactory;
    }
    // Every check that can fail comes before the allocation: a failed call leaves TheFactory null
    // and nothing to free, and a later call tries again from the start.
    if (!CApplication::isStarted()) return nullptr;
    CObject* project = CObject::SharedObject.get()->findObject("project");
    if (!project) return nullptr;
    TUID cid;
    if (!CSystem::convertStringToUUID(project->getStringAttribute("plugin-uuid"), cid)) return nullptr;

    auto* factory = new CAudioWrapperVST3Factory;
    PFactoryInfo& f = factory->factoryInfo_;
    vst3text::toUtf8Field(project->getStringAttribute("app-vendor"), f.vendor, sizeof f.vendor);
    vst3text::toUtf8Field(project->getStringAttribute("app-vendor-url"), f.url, sizeof f.url);
    vst3text::toUtf8Field(project->getStringAttribute("app-vendor-email"), f.email, sizeof f.email);
    // Tells the host that class names are to be had as UTF-16, through getClassInfoUnicode.
    f.flags = PFactoryInfo::kUnicode;

    PClassInfo2& c = factory->classInfo_;
    std::memcpy(c.cid, cid, sizeof c.cid);
    c.cardinality = PClassInfo::kManyInstances;
    copyUtf8(kVstAudioEffectClass, c.category, sizeof c.category);
    vst3text::toUtf8Field(project->getStringAttribute("app-name"), c.name, sizeof c.name);
    c.classFlags = 0;
    vst3text::toUtf8Field(project->getStringAttribute("plugin-category-vst3"), c.subCategories,
                          sizeof c.subCategories);
    vst3text::toUtf8Field(project->getStringAttribute("app-version"), c.version, sizeof c.version);
    copyUtf8(SdkVersion, c.sdkVersion, sizeof c.sdkVersion);
    // Set only once both structures are filled. This pointer holds no reference of its own, so it
    // does not keep the factory alive.
    TheFactory = factory;
    return factory;
}

CAudioWrapperVST3Factory::~CAudioWrapperVST3Factory() {
    // The run loop was attached under this pointer, which must not stay registered after the
    // object has gone.
    CAudioWrapperVST3RunLoop::detach(this);
    if (TheFactory == this) TheFactory = nullptr;
}

tresult CAudioWrapperVST3Factory::setHostContext(FUnknown* context) {
    if (context)
        CAudioWrapperVST3RunLoop::attach(this, context);
    else
        CAudioWrapperVST3RunLoop::detach(this);
    // Also the answer for a context without a run loop: the result does not tell whether one was
    // attached.
    return kResultTrue;
}

tresult CAudioWrapperVST3Factory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

tresult CAudioWrapperVST3Factory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index != 0) return kInvalidArgument;
    *info = PClassInfo{};
    std::memcpy(info->cid, classInfo_.cid, sizeof info->cid);
    info->cardinality = classInfo_.cardinality;
    std::memcpy(info->category, classInfo_.category, sizeof info->category);
    std::memcpy(info->name, classInfo_.name, sizeof info->name);
    return kResultOk;
}

tresult CAudioWrapperVST3Factory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index != 0) return kInvalidArgument;
    *info = classInfo_;
    return kResultOk;
}

tresult CAudioWrapperVST3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index != 0) return kInvalidArgument;
    *info = PClassInfoW{};
    std::memcpy(info->cid, classInfo_.cid, sizeof info->cid);
    info->cardinality = classInfo_.cardinality;
    std::memcpy(info->category, classInfo_.category, sizeof info->category);
    // The size here is 64 UTF-16 units, not bytes as in the sizeof copies.
    utf8ToUtf16(classInfo_.name, info->name, 64);
    info->classFlags = classInfo_.classFlags;
    std::memcpy(info->subCategories, classInfo_.subCategories, sizeof info->subCategories);
    utf8ToUtf16(classInfo_.vendor, info->vendor, 64);
    utf8ToUtf16(classInfo_.version, info->version, 64);
    utf8ToUtf16(classInfo_.sdkVersion, info->sdkVersion, 64);
    return kResultOk;
}

tresult CAudioWrapperVST3Factory::createInstance(const TUID cid, const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // sizeof(TUID) is the full 16 bytes; sizeof cid would be that of a pointer, since an array
    // parameter decays to one.
    if (!cid || !iid || std::memcmp(cid, classInfo_.cid, sizeof(TUID)) != 0) return kNoInterface;
    FUnknown* instance = CAudioWrapperVST3::createInstance(nullptr);
    const tresult result = instance->queryInterface(iid, obj);
    // Drops the creation reference: after a successful query the caller's alone remains (1, 2,
    // then 1), and after a failed one the instance is destroyed here.
    instance->release();
    return result;
}

} // namespace zek
