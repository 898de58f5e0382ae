/*
 * Checks how a container process turns declared members, junction nodes, links and bypass states
 * into realised links and a run order. The helpers add children to a definition, initChilds()
 * completes it, and the process created from it works out its graph in update(), called directly
 * or by way of run(). edges(), sequence() and member() read that graph back as plain strings and
 * pointers. A value written by setParam() reshapes the graph at the next update, so tests write,
 * run and compare. The main-graph tests share the chain that buildMain() stores; the others make
 * small containers that need no audio.
 */
#include "CAudioProcess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AudioGraphTestSupport.h"
#include "CAudioProcessLinkDef.h"

namespace zek::test::audio_process_test {
namespace {

class BrokenLeaf : public CAudioProcessBase {
public:
    long init() override {
        return ZEK_ERROR(0, "Tests/Audio", getProcessName(), "@zekstr_Test_init Broken.");
    }
};
class BrokenDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new BrokenDef; }
    CAudioProcessBase* createProcessObject() const override { return new BrokenLeaf; }
};
constexpr char TagBroken[] = "test:broken";

class ProcessContainerTest : public GraphTest {
protected:
    // With is-auto-links the members are chained in the order they are declared, from the
    // container's input to its output; passing empty attributes leaves just the links declared by
    // link().
    CAudioProcessDef* container(CObject* parent, char const* name,
                                Attrs attrs = {{"is-auto-links", "true"}}) {
        return defChild<CAudioProcessDef>(parent, names::TagProcessDef, name, attrs);
    }
    // An end is a member name with an optional port, as in "modBypass/1"; without one it is port
    // 0, and "*" is the container itself. bypassIds lists the states that switch the link off. The
    // serial number keeps definition names apart.
    void link(CObject* parent, char const* src, char const* dst, char const* bypassIds = "") {
        CAudioProcessLinkDef* def = nullptr;
        EXPECT_EQ(tryMake(parent, names::TagProcessLink, ("link" + std::to_string(++serial)).c_str(),
                          {{"src", src}, {"dst", dst}, {"bypass-state-id", bypassIds}}, def),
                  0);
    }
    // Members and links carrying this id drop out while the parameter is at 1.0. The parameter
    // name is relative to the container: "seven" in "dupes" is written as "dupes.seven".
    void bypassState(CObject* parent, char const* id, char const* paramName) {
        CAudioProcessBypassStateDef* def = nullptr;
        EXPECT_EQ(tryMake(parent, names::TagProcessBypassState, ("bypass" + std::string(id)).c_str(),
                          {{"id", id}, {"param", paramName}, {"value", "1.0"}}, def),
                  0);
    }

    // The declarations of the product's main graph, with pass-through members.
    CAudioProcessDef* declareMain() {
        CAudioProcessDef* main = container(audio, "modMain");
        pass(main, "modInRouter");
        node(main, "modInputNode");
        // Encoder and decoder carry the same id, so state 31 takes both out together.
        pass(main, "modMSEncoder", "31");
        node(main, "modPreUpsampler");
        node(main, "modMainPre");
        CAudioProcessDef* eq =
            container(main, "modTamselZIZ",
                      {{"is-auto-links", "true"}, {"is-stacked", "true"}, {"bypass-state-id", "-1"}});
        pass(eq, "modFilterFIRSpline");
        pass(main, "modOutGain", "-1", {{"is-stacked", "true"}});
        node(main, "modPostDownsampler");
        pass(main, "modGroupSolo", "35");
        pass(main, "modMSDecoder", "31");
        pass(main, "modBypass");
        pass(main, "modOutRouter");
        // Comes on top of the automatic chain, giving modBypass a second input. Its source is a
        // node, so the realised link starts at modInRouter, the member in front of that node.
        link(main, "modInputNode", "modBypass/1");
        bypassState(main, "31", "mid-side-bypass");
        bypassState(main, "35", "group-solo-bypass");
        EXPECT_EQ(main->initChilds(), 0);
        return main;
    }

    // The realised links of every member and of the output, as "source/port>dest/port".
    static std::set<std::string> edges(CAudioProcess const& c) {
        std::set<std::string> out;
        // A null record stands for the container. For others the part after the last dot is kept,
        // "plugin.modMain.modBypass" becoming "modBypass"; without a dot rfind() returns npos, and
        // adding 1 wraps to 0, which keeps the whole name.
        auto shortName = [](CAudioProcess::CProcessDef const* r) {
            if (!r) return std::string("*");
            const std::string full = str(r->name);
            return full.substr(full.rfind('.') + 1);
        };
        auto add = [&](CAudioProcess::CProcessDef const* dest, CArray<CAudioProcess::CSrcLink> const& links) {
            for (auto const& l : links)
                if (l.refs > 0)
                    out.insert(shortName(l.source) + "/" + std::to_string(l.sourcePort) + ">" +
                               shortName(dest) + "/" + std::to_string(l.destPort));
        };
        // Nodes are left out as destinations because they are resolved away: a link through a node
        // shows up at the member behind it.
        for (auto it = c.records.begin(); it != c.records.end(); ++it)
            if (!it->value->isNode) add(it->value.get(), it->value->srcLinks);
        add(nullptr, c.outputLinks);
        return out;
    }
    static std::vector<std::string> sequence(CAudioProcess const& c) {
        std::vector<std::string> out;
        for (CAudioProcessBase* p : c.runSequence) {
            const std::string full = str(p->getProcessName());
            out.push_back(full.substr(full.rfind('.') + 1));
        }
        return out;
    }
    static CAudioProcessBase* member(CAudioProcess const& c, char const* name) {
        // Null has two meanings here: no record of that name, or a record without a process, as
        // for a node.
        auto it = c.records.find(CString(name));
        return it == c.records.end() ? nullptr : it->value->process.get();
    }
    void setParam(char const* name, double v) {
        CAudioParam& p = collector->getParam(CString(name));
        // A parameter without a definition gets one with default 0 on its first use; later calls
        // go straight to the write. Until then a bypass state that names it counts as off.
        if (!p.getStorage().isDefined()) {
            CAudioParamDef* def = declareNumber(("decl" + std::to_string(++serial)).c_str(), "0");
            p.assignParamInfo(def->getInfo(), nullptr, CAudioParamDist{});
            drain();
        }
        write(p, 0, 0, {v});
        drain();
    }

    // The main graph between a two-channel source and a sink, run once.
    CAudioProcess* buildMain() {
        CAudioProcessDef* def = declareMain();
        main = dynamic_cast<CAudioProcess*>(create(def, "plugin.modMain"));
        EXPECT_NE(main, nullptr);
        source = leafNode<SourceNode>();
        sink = leafNode<SinkNode>();
        source->attachDownlink(main, 0, 0);
        main->attachDownlink(sink, 0, 0);
        source->setOutput(48000.0, {0, 1});
        // This first run also works out the graph, so callers can read edges and members at once;
        // it leaves 64 samples per channel in the sink.
        run(source, main, sink, 64);
        return main;
    }

    int serial = 0;
    CAudioProcess* main = nullptr;
    SourceNode* source = nullptr;
    SinkNode* sink = nullptr;
};

const std::set<std::string> AllOffEdges = {
    "*/0>modInRouter/0",           "modInRouter/0>modMSEncoder/0", "modMSEncoder/0>modTamselZIZ/0",
    "modTamselZIZ/0>modOutGain/0", "modOutGain/0>modGroupSolo/0",  "modGroupSolo/0>modMSDecoder/0",
    "modMSDecoder/0>modBypass/0",  "modInRouter/0>modBypass/1",    "modBypass/0>modOutRouter/0",
    "modOutRouter/0>*/0"};

TEST_F(ProcessContainerTest, MainGraphAllStatesOff) {
    buildMain();
    EXPECT_EQ(edges(*main), AllOffEdges);
    EXPECT_EQ(sequence(*main),
              (std::vector<std::string>{"modInRouter", "modMSEncoder", "modTamselZIZ", "modOutGain",
                                        "modGroupSolo", "modMSDecoder", "modBypass", "modOutRouter"}));
    // Nodes are junctions only.
    for (char const* n : {"modInputNode", "modPreUpsampler", "modMainPre", "modPostDownsampler"})
        EXPECT_EQ(member(*main, n), nullptr) << n;

    // The signal passes through every member unchanged, stacks included.
    run(source, main, sink, 64);
    // The run in buildMain() and this one give 2 * 64 = 128 samples. The expected value is
    // computed from the channel and a sample index that runs on across both blocks.
    ASSERT_EQ(sink->recorded.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(sink->recorded[c].size(), 128u);
        for (int t = 0; t < 128; ++t)
            ASSERT_EQ(sink->recorded[c][t], SourceNode::value(c, t)) << c << " " << t;
    }
}

TEST_F(ProcessContainerTest, BypassStatesReshapeTheGraphAndRecreateMembers) {
    buildMain();
    // The id is copied because the encoder goes away while bypassed. A new object could get the
    // old address, so comparing pointers would not prove that it is a fresh one.
    const int encoderId = static_cast<PassLeaf*>(member(*main, "modMSEncoder"))->id;

    setParam("plugin.modMain.mid-side-bypass", 1.0);
    run(source, main, sink, 64);
    EXPECT_EQ(edges(*main),
              (std::set<std::string>{"*/0>modInRouter/0", "modInRouter/0>modTamselZIZ/0",
                                     "modTamselZIZ/0>modOutGain/0", "modOutGain/0>modGroupSolo/0",
                                     "modGroupSolo/0>modBypass/0", "modInRouter/0>modBypass/1",
                                     "modBypass/0>modOutRouter/0", "modOutRouter/0>*/0"}));
    EXPECT_EQ(sequence(*main), (std::vector<std::string>{"modInRouter", "modTamselZIZ", "modOutGain",
                                                         "modGroupSolo", "modBypass", "modOutRouter"}));
    EXPECT_EQ(member(*main, "modMSEncoder"), nullptr);
    EXPECT_EQ(member(*main, "modMSDecoder"), nullptr);

    setParam("plugin.modMain.group-solo-bypass", 1.0);
    run(source, main, sink, 64);
    EXPECT_EQ(edges(*main), (std::set<std::string>{"*/0>modInRouter/0", "modInRouter/0>modTamselZIZ/0",
                                                   "modTamselZIZ/0>modOutGain/0", "modOutGain/0>modBypass/0",
                                                   "modInRouter/0>modBypass/1", "modBypass/0>modOutRouter/0",
                                                   "modOutRouter/0>*/0"}));
    EXPECT_EQ(sequence(*main), (std::vector<std::string>{"modInRouter", "modTamselZIZ", "modOutGain",
                                                         "modBypass", "modOutRouter"}));

    // Switched on again, the coders come back as fresh processes.
    setParam("plugin.modMain.mid-side-bypass", 0.0);
    setParam("plugin.modMain.group-solo-bypass", 0.0);
    run(source, main, sink, 64);
    EXPECT_EQ(edges(*main), AllOffEdges);
    auto* encoder = static_cast<PassLeaf*>(member(*main, "modMSEncoder"));
    ASSERT_NE(encoder, nullptr);
    EXPECT_NE(encoder->id, encoderId);
    // One block for the new encoder, while the container is on its fourth.
    EXPECT_EQ(encoder->blocks, 1);

    // The output is still the input, block after block.
    const std::vector<double>& out = sink->recorded[1];
    ASSERT_EQ(out.size(), 4u * 64u);
    for (int t = 0; t < int(out.size()); ++t)
        ASSERT_EQ(out[t], SourceNode::value(1, t)) << t;
}

TEST_F(ProcessContainerTest, StateWithinToleranceChangesNothing) {
    buildMain();
    CAudioProcessBase* router = member(*main, "modInRouter");
    CAudioProcessBase* encoder = member(*main, "modMSEncoder");
    // 0.05 is far from the declared 1.0, so the state stays off. Equal pointers below show that
    // members were kept, not rebuilt.
    setParam("plugin.modMain.mid-side-bypass", 0.05);
    run(source, main, sink, 64);
    EXPECT_EQ(edges(*main), AllOffEdges);
    EXPECT_EQ(member(*main, "modInRouter"), router);
    EXPECT_EQ(member(*main, "modMSEncoder"), encoder);
    // One downlink to modMSEncoder and one to port 1 of modBypass; wiring done twice would raise
    // the count.
    EXPECT_EQ(router->downlinkCount, 2);
}

TEST_F(ProcessContainerTest, NodeAtEitherEndOfTheChain) {
    CAudioProcessDef* def = container(audio, "nodes");
    node(def, "in");
    pass(def, "a");
    node(def, "out");
    ASSERT_EQ(def->initChilds(), 0);
    auto* c = dynamic_cast<CAudioProcess*>(create(def, "nodes"));
    ASSERT_NE(c, nullptr);
    c->update();
    EXPECT_EQ(edges(*c), (std::set<std::string>{"*/0>a/0", "a/0>*/0"}));
    EXPECT_EQ(sequence(*c), std::vector<std::string>{"a"});
}

TEST_F(ProcessContainerTest, ExplicitLinks) {
    CAudioProcessDef* def = container(audio, "explicit", {});
    pass(def, "a");
    pass(def, "b");
    pass(def, "lost");
    link(def, "*/2", "a");
    // This link and the next leave no trace in the edges: one joins the container to itself, the
    // other starts at a name no member has.
    link(def, "*", "*");
    link(def, "nobody", "b");
    link(def, "*", "b");
    link(def, "a", "b/1");
    link(def, "*", "lost/1");
    link(def, "b", "*");
    ASSERT_EQ(def->initChilds(), 0);
    auto* c = dynamic_cast<CAudioProcess*>(create(def, "explicit"));
    ASSERT_NE(c, nullptr);
    c->update();
    // "lost" has no main input, so it is cut off and its links are dropped.
    EXPECT_EQ(edges(*c), (std::set<std::string>{"*/2>a/0", "*/0>b/0", "a/0>b/1", "b/0>*/0"}));
    EXPECT_EQ(member(*c, "lost"), nullptr);
    ASSERT_EQ(c->getInputPort(2)->routes.count, 1);
    EXPECT_EQ(c->getInputPort(2)->routes[0].target, member(*c, "a"));
    EXPECT_EQ(sequence(*c), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ProcessContainerTest, DuplicateLinksShareOneRealisedLink) {
    CAudioProcessDef* def = container(audio, "dupes", {});
    pass(def, "a");
    pass(def, "b");
    link(def, "*", "a");
    link(def, "a", "b");
    link(def, "a", "b", "7");
    link(def, "b", "*");
    bypassState(def, "7", "seven");
    ASSERT_EQ(def->initChilds(), 0);
    auto* c = dynamic_cast<CAudioProcess*>(create(def, "dupes"));
    ASSERT_NE(c, nullptr);
    c->update();
    auto bLinks = [&] {
        // refs counts the declarations behind a realised link. The plain one and the one with id 7
        // share it, giving 2; switching state 7 on takes one away, and the link, and b itself,
        // stay as they are.
        std::vector<int> refs;
        for (auto const& l : c->records.find(CString("b"))->value->srcLinks)
            refs.push_back(l.refs);
        return refs;
    };
    EXPECT_EQ(bLinks(), std::vector<int>{2});
    CAudioProcessBase* b = member(*c, "b");
    setParam("dupes.seven", 1.0);
    c->update();
    EXPECT_EQ(bLinks(), std::vector<int>{1});
    EXPECT_EQ(member(*c, "b"), b);
    EXPECT_EQ(member(*c, "a")->downlinkCount, 1);
}

TEST_F(ProcessContainerTest, CycleLeavesMembersUnscheduled) {
    CAudioProcessDef* def = container(audio, "cycle", {});
    pass(def, "a");
    pass(def, "b");
    pass(def, "c");
    link(def, "*", "a");
    link(def, "a", "b");
    // a waits for b and b waits for a, so neither ever becomes ready to run. Both processes still
    // exist; c, outside the loop, runs as usual.
    link(def, "b", "a/1");
    link(def, "*", "c");
    link(def, "c", "*");
    ASSERT_EQ(def->initChilds(), 0);
    auto* c = dynamic_cast<CAudioProcess*>(create(def, "cycle"));
    ASSERT_NE(c, nullptr);
    c->update();
    EXPECT_EQ(sequence(*c), std::vector<std::string>{"c"});
    EXPECT_NE(member(*c, "a"), nullptr);
    EXPECT_NE(member(*c, "b"), nullptr);
}

TEST_F(ProcessContainerTest, CircularNodeLinksEndInsteadOfRecursingForever) {
    CAudioProcessDef* def = container(audio, "nodeloop", {});
    node(def, "n1");
    node(def, "n2");
    pass(def, "a");
    link(def, "*", "n1");
    // n1 and n2 feed each other, so tracing the source of a from n2 back through n1 can come round
    // to n2 again. The trace still ends at the container's input and yields one link.
    link(def, "n2", "n1/1");
    link(def, "n1", "n2");
    link(def, "n2", "a");
    link(def, "a", "*");
    ASSERT_EQ(def->initChilds(), 0);
    auto* c = dynamic_cast<CAudioProcess*>(create(def, "nodeloop"));
    ASSERT_NE(c, nullptr);
    c->update();
    EXPECT_EQ(edges(*c), (std::set<std::string>{"*/0>a/0", "a/0>*/0"}));
    EXPECT_EQ(sequence(*c), std::vector<std::string>{"a"});
}

TEST_F(ProcessContainerTest, MemberWhoseInitFailsIsKeptButNeitherWiredNorRun) {
    if (!CObject::Creators.findNode(CString(TagBroken))) {
        ASSERT_EQ(CObject::registerCreator(TagBroken, &BrokenDef::create, &CObject::DefHandlers), 0);
    }
    CAudioProcessDef* def = container(audio, "broken");
    pass(def, "a");
    defChild<CAudioProcessDefBase>(def, TagBroken, "f", {{"bypass-state-id", "-1"}});
    pass(def, "b");
    ASSERT_EQ(def->initChilds(), 0);
    auto* c = dynamic_cast<CAudioProcess*>(create(def, "broken"));
    ASSERT_NE(c, nullptr);
    c->update();
    CAudioProcessBase* f = member(*c, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isInitFailed());
    // A failed member leaves a gap, unlike a bypassed one whose neighbours are joined: a feeds
    // nothing, not even b, yet both still run.
    EXPECT_EQ(member(*c, "a")->downlinkCount, 0);
    EXPECT_EQ(sequence(*c), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ProcessContainerTest, DuplicateMemberNameFailsInit) {
    CAudioProcessDef* def = container(audio, "twice");
    pass(def, "a");
    CAudioProcessDef* inner = container(def, "inner");
    pass(inner, "a");
    ASSERT_EQ(def->initChilds(), 0);
    auto* c = new CAudioProcess;
    CPtrKeeper<CAudioProcessBase*> keeper(c);
    const CString name("twice");
    c->processName = &name;
    c->processDef = def;
    EXPECT_EQ(c->addProcess(def->childDefs[0], CString("a")), 0);
    // The definition is that of "inner", but the name passed in is "a": the clash is judged by the
    // name argument, not by the definition.
    EXPECT_EQ(message(c->addProcess(def->childDefs[1], CString("a"))), "Duplicate audio process name 'a'.");

    CAudioProcessDefBase* plain = pass(audio, "notContainer");
    auto* wrong = new CAudioProcess;
    CPtrKeeper<CAudioProcessBase*> keeper2(wrong);
    // A leaf definition where init() expects a container's definition.
    wrong->processDef = plain;
    EXPECT_EQ(message(wrong->init()), "Audio process def of invalid class supplied.");
}

} // namespace
} // namespace zek::test::audio_process_test
