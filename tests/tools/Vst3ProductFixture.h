#pragma once
// One instance of the product bundle in the test host, and its factory programs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Vst3Host.h"

namespace zek::test {

class ProductBundleTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = vst3host::Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        plugin = vst3host::Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        ASSERT_TRUE(plugin) << error;
    }

    // Program n of the factory bank, as a host selects it.
    void selectProgram(int n) {
        for (const vst3host::ParamDesc& p : plugin->parameters())
            if (p.flags & vst3::ParameterInfo::kIsProgramChange) {
                ASSERT_TRUE(plugin->setParameter(p.id, double(n) / p.stepCount)) << plugin->error();
                return;
            }
        FAIL() << "no program parameter";
    }

    std::shared_ptr<vst3host::Vst3Module> module;
    std::unique_ptr<vst3host::Vst3Plugin> plugin;
};

} // namespace zek::test
