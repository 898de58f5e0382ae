/*
 * Tests reference-counted objects that expose several VST3 interfaces at once, and the smart
 * pointer that holds them. A stub effect with three interfaces stands in for a plug-in; it adds
 * one to a caller's counter when destroyed, so a test can still check its lifetime after the
 * memory is gone. The tests create the effect with a count of one, take and drop references
 * through different interfaces, and compare the count after the steps. The last reference must be
 * dropped before the counter is checked.
 */
#include "vst3/VstObject.h"

#include "vst3/VstInterfaces.h"
#include "vst3/VstView.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zek::vst3 {
namespace vst_object_test {
namespace {

// A single-object effect: processor and controller in one, as hosts first query the component for
// IEditController.
class Effect : public VstObject<IComponent, IAudioProcessor, IEditController> {
public:
    explicit Effect(int* destroyed) : destroyed_(destroyed) {}
    // Counts up rather than setting a flag, so a second destruction would show as 2 and fail the
    // checks for 1.
    ~Effect() override { ++*destroyed_; }

    // The two setters below store their argument here without taking a reference or reading from
    // it, so a test can tell which one ran.
    IBStream* processorState = nullptr;
    IBStream* controllerState = nullptr;

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult getControllerClassId(TUID) override { return kNotImplemented; }
    tresult setIoMode(IoMode) override { return kNotImplemented; }
    int32 getBusCount(MediaType, BusDirection) override { return 1; }
    tresult getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return kResultFalse; }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream* state) override {
        processorState = state;
        return kResultOk;
    }
    tresult getState(IBStream*) override { return kResultOk; }

    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override {
        return kResultFalse;
    }
    tresult getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return kResultFalse; }
    tresult canProcessSampleSize(int32) override { return kResultTrue; }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData&) override { return kResultOk; }
    uint32 getTailSamples() override { return kNoTail; }

    // Leaves both recorded pointers alone; only setState and setControllerState write them.
    tresult setComponentState(IBStream*) override { return kResultOk; }
    tresult setControllerState(IBStream* state) override {
        controllerState = state;
        return kResultOk;
    }
    tresult getControllerState(IBStream*) override { return kResultOk; }
    int32 getParameterCount() override { return 0; }
    // With a parameter count of 0 no index or id is valid, so the lookups refuse every argument.
    tresult getParameterInfo(int32, ParameterInfo&) override { return kInvalidArgument; }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kInvalidArgument; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kInvalidArgument; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
    ParamValue plainParamToNormalized(ParamID, ParamValue v) override { return v; }
    ParamValue getParamNormalized(ParamID) override { return 0; }
    tresult setParamNormalized(ParamID, ParamValue) override { return kInvalidArgument; }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }

private:
    // Not owned. The int must outlive the effect, because the destructor writes through it.
    int* destroyed_;
};

TEST(VstObject, QueryInterfaceReturnsTheMatchingBase) {
    int destroyed = 0;
    auto* effect = new Effect(&destroyed);
    struct Case {
        const char* name;
        const Fuid& iid;
        // Each entry is cast to its interface before it becomes a void*, since that conversion
        // drops the type and keeps only the address of the chosen base. FUnknown and IPluginBase
        // are reached through several bases or the first one; the expected answer for both is the
        // IComponent base.
        void* expected;
    } cases[] = {
        {"FUnknown", FUnknown::iid, static_cast<IComponent*>(effect)},
        {"IPluginBase", IPluginBase::iid, static_cast<IComponent*>(effect)},
        {"IComponent", IComponent::iid, static_cast<IComponent*>(effect)},
        {"IAudioProcessor", IAudioProcessor::iid, static_cast<IAudioProcessor*>(effect)},
        {"IEditController", IEditController::iid, static_cast<IEditController*>(effect)},
    };
    // Starts at the creator's own reference. Five successful queries add one each, so the loop
    // ends at 6.
    uint32 expectedCount = 1;
    for (const Case& c : cases) {
        void* obj = nullptr;
        EXPECT_EQ(effect->queryInterface(c.iid.tuid(), &obj), kResultOk) << c.name;
        EXPECT_EQ(obj, c.expected) << c.name;
        EXPECT_EQ(effect->refCount(), ++expectedCount) << c.name;
    }
    // Shows that the bases lie at different addresses, so the pointer comparisons above can tell a
    // wrong base from the right one.
    EXPECT_NE(static_cast<void*>(static_cast<IAudioProcessor*>(effect)),
              static_cast<void*>(static_cast<IComponent*>(effect)));

    // Starts non-null so that the null check proves the failed query cleared the output; the same
    // is done for the null id below.
    void* obj = &destroyed;
    EXPECT_EQ(effect->queryInterface(IPlugView::iid.tuid(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = &destroyed;
    EXPECT_EQ(effect->queryInterface(nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(effect->queryInterface(IComponent::iid.tuid(), nullptr), kInvalidArgument);
    // None of the three failed queries may have added a reference.
    EXPECT_EQ(effect->refCount(), expectedCount);

    // Drops all 6 references, expecting 5 down to 0. The effect is gone after the last one, so the
    // loop must not touch it again.
    while (expectedCount > 0)
        EXPECT_EQ(static_cast<IComponent*>(effect)->release(), --expectedCount);
    EXPECT_EQ(destroyed, 1);
}

TEST(VstObject, SharedCountAcrossInterfacesAndPoolMemory) {
    int destroyed = 0;
    auto* effect = new Effect(&destroyed);
    // The block may be larger than the object, hence at least rather than equal.
    EXPECT_GE(CMemoryBlockPoolAllocator::blockSize(effect), sizeof(Effect));

    IComponent* component = effect;
    void* obj = nullptr;
    ASSERT_EQ(component->queryInterface(IEditController::iid.tuid(), &obj), kResultOk);
    auto* controller = static_cast<IEditController*>(obj);
    // One reference from creation, one from the query and one from this call make 3.
    EXPECT_EQ(controller->addRef(), 3u);

    // Same-named state methods of the two roles stay apart.
    IBStream* const a = reinterpret_cast<IBStream*>(0x10);
    IBStream* const b = reinterpret_cast<IBStream*>(0x20);
    // The stream addresses are made up, which works only because the setters store them and never
    // dereference them.
    component->setState(a);
    controller->setControllerState(b);
    EXPECT_EQ(effect->processorState, a);
    EXPECT_EQ(effect->controllerState, b);

    EXPECT_EQ(component->release(), 2u);
    // The count belongs to the object, not to an interface: releases through either pointer take
    // it from 3 to 2, 1 and 0, and only the last destroys it.
    EXPECT_EQ(controller->release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(controller->release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(VstObject, CountIsThreadSafe) {
    int destroyed = 0;
    auto* effect = new Effect(&destroyed);
    IAudioProcessor* processor = effect;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([processor] {
            // Each addRef is paired with a release, and the creator's reference stays held, so the
            // count cannot reach 0 while threads run. A lost update among the 80000 pairs would
            // leave a final count other than 1 or destroy the effect early.
            for (int i = 0; i < 20000; ++i) {
                processor->addRef();
                processor->release();
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Read only after all threads are joined, when no change is still under way.
    EXPECT_EQ(effect->refCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    processor->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(VstPtr, OwnsOneReference) {
    int destroyed = 0;
    auto* effect = new Effect(&destroyed);
    IComponent* raw = effect;
    {
        // Building from a raw pointer adds a reference, so the creator's own remains to be dropped
        // separately.
        VstPtr<IComponent> shared(raw);
        EXPECT_EQ(effect->refCount(), 2u);
        VstPtr<IComponent> copy = shared;
        EXPECT_EQ(effect->refCount(), 3u);
        // A move hands over the reference: the source becomes empty and the count stays at 3.
        VstPtr<IComponent> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.get(), raw);
        EXPECT_EQ(effect->refCount(), 3u);
        // Assigning an empty pointer releases the one held before, 3 to 2.
        moved = VstPtr<IComponent>();
        EXPECT_EQ(effect->refCount(), 2u);

        // The reference added by the query passes to the returned pointer, so the count rises by
        // one, not two.
        VstPtr<IAudioProcessor> processor = queryInterfaceAs<IAudioProcessor>(raw);
        ASSERT_TRUE(processor);
        EXPECT_EQ(processor.get(), static_cast<IAudioProcessor*>(effect));
        EXPECT_EQ(effect->refCount(), 3u);
        // An unsupported interface and a null source both give an empty pointer and leave the
        // count at 3.
        EXPECT_FALSE(queryInterfaceAs<IPlugView>(raw));
        EXPECT_FALSE(queryInterfaceAs<IPlugView>(static_cast<FUnknown*>(nullptr)));
        EXPECT_EQ(effect->refCount(), 3u);
    }
    // Leaving the scope released shared and processor, 3 to 1; copy and moved were already empty.
    EXPECT_EQ(effect->refCount(), 1u);
    {
        VstPtr<IComponent> adopted = VstPtr<IComponent>::adopt(raw); // takes over the creator's reference
        // Adopting adds nothing, so the count is still 1 and the end of this scope destroys the
        // effect. Calling release on raw as well would drop one reference too many.
        EXPECT_EQ(effect->refCount(), 1u);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace vst_object_test

} // namespace zek::vst3
