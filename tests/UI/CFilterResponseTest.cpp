/*
 * Checks filter response curves against the transfer function evaluated directly with complex
 * numbers. The first fixture calls calcResponse on hand-made filter items and covers the recursive
 * and FIR paths, accumulation, the trigonometric tables and the split into thread jobs. The second
 * builds an object tree of a sample rate monitor, test generators, generator arrays and a response
 * whose child parameters feed the generators. There the order matters: generators and arrays come
 * first, then the sample rate, the response and its parameters, and last the visible area. Changes
 * only mark plots as outdated, and reading a plot or the sum computes it.
 */
#include "CFilterResponse.h"

#include <complex>
#include <limits>
#include <numbers>
#include <random>

#include "CWorkerThreadPool.h"
#include "Core/LogCapture.h"
#include "Filters/CAudioFilterGen.h"
#include "Filters/CAudioFilterGenArray.h"
#include "LevelMeterTestSupport.h"
#include "UIParamTestSupport.h"

namespace zek::test::filter_response_test {
namespace {

using Complex = std::complex<double>;

// |H|^2 of b / (1 + a1 z^-1 + ...) at angle w, straight from the definition.
double analyticPower(std::vector<double> const& b, std::vector<double> const& a, double w) {
    // The denominator starts at 1 for the implied leading coefficient, so a[0] belongs to one
    // sample of delay, not to none.
    Complex num = 0, den = 1;
    for (size_t k = 0; k < b.size(); ++k)
        num += b[k] * std::exp(Complex(0, -double(k) * w));
    for (size_t k = 0; k < a.size(); ++k)
        den += a[k] * std::exp(Complex(0, -double(k + 1) * w));
    // std::norm is the squared magnitude, which makes the result a power: decibels are 10 * log10
    // of it, not 20.
    return std::norm(num / den);
}

// A peaking section at f with gain dB and quality q (the audio-EQ-cookbook form).
void peaking(double fs, double f, double gainDb, double q, std::vector<double>& b, std::vector<double>& a) {
    // A is the square root of the amplitude gain, hence 40 and not 20. At the centre the response
    // is A * A: for 6 dB, A is about 1.4125 and the amplitude about 1.995.
    const double A = std::pow(10.0, gainDb / 40), w0 = 2 * std::numbers::pi * f / fs;
    const double alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha / A;
    // Everything is divided by a0, so the leading denominator coefficient becomes 1 and is left
    // out of a, the layout analyticPower and setItem expect.
    b = {(1 + alpha * A) / a0, -2 * std::cos(w0) / a0, (1 - alpha * A) / a0};
    a = {-2 * std::cos(w0) / a0, (1 - alpha / A) / a0};
}

void setItem(CAudioFilterStackItem& item, std::vector<double> const& b, std::vector<double> const& a) {
    // Both lists are emptied first because the calculation tests reuse one item for filters of
    // different lengths.
    item.taps.setItemCount(0);
    item.secondCoeffs.setItemCount(0);
    for (double v : b)
        item.taps.add(v);
    for (double v : a)
        item.secondCoeffs.add(v);
}

// Test generators, chosen by the filter type: 0 a peaking section from "freq", "gain"
// and "q"; 1 FIR taps 1 / "taps" each ("taps" of them); 2 nothing; the spline
// generator makes FIR taps of the points.
struct PeakingGen : CAudioFilterGen {
    static CObject* create() { return new PeakingGen; }
    void generate(CAudioFilterStack& stack, double fs, CParams const& p, CDCDAWContext*) const override {
        double f = 1000, g = 0, q = 1;
        p.getValue("freq", f);
        p.getValue("gain", g);
        p.getValue("q", q);
        std::vector<double> b, a;
        peaking(fs, f, g, q, b, a);
        setItem(stack.addItem(), b, a);
    }
};
struct BoxFIRGen : CAudioFilterGen {
    static CObject* create() { return new BoxFIRGen; }
    // The taps add up to 1, so the response is 0 dB at frequency 0; 8 taps are 0.125 each. Leaving
    // the second coefficients empty is what makes the item an FIR filter.
    void generate(CAudioFilterStack& stack, double, CParams const& p, CDCDAWContext*) const override {
        double n = 4;
        p.getValue("taps", n);
        setItem(stack.addItem(), std::vector<double>((size_t)n, 1.0 / n), {});
    }
};
struct EmptyGen : CAudioFilterGen {
    static CObject* create() { return new EmptyGen; }
    // The stack stays without items, which the response shows as a flat 0 dB line, unlike a type
    // that has no generator at all.
    void generate(CAudioFilterStack&, double, CParams const&, CDCDAWContext*) const override {}
};
struct PointsGen : CAudioFilterGen {
    static CObject* create() { return new PointsGen; }
    // The points themselves become the taps, size * count of them. If either number or the point
    // array is missing, nothing is added to the stack.
    void generate(CAudioFilterStack& stack, double, CParams const& p, CDCDAWContext*) const override {
        double size = 0, count = 0;
        if (!p.getValue("element-size", size) || !p.getValue("element-count", count) || !p.elements) return;
        setItem(stack.addItem(), std::vector<double>(p.elements, p.elements + (size_t)(size * count)), {});
    }
};

// The response with the children BuildChildren makes before its initChilds.
struct ListeningResponse : CFilterResponse {
    static CObject* create() { return new ListeningResponse; }
    long initChilds() override {
        // The children must exist before the base class runs its own initChilds, so the hook is
        // called first.
        if (BuildChildren) BuildChildren(this);
        return CFilterResponse::initChilds();
    }
};

std::vector<double> copy(CFilterResponse::CValues const* v) {
    // A null plot and a plot of length 0 both come back empty here, so tests that need to tell
    // them apart look at the pointer.
    return v ? std::vector<double>(v->data, v->data + v->capacity) : std::vector<double>{};
}

// --- The computation alone ---

class FilterResponseCalcTest : public ::testing::Test {
protected:
    // No object tree is needed: calcResponse gets the coefficients, the grid and the output arrays
    // as arguments.
    CObjectKeeper<CFilterResponse*> response{new CFilterResponse};
    CAudioFilterStackItem item;
};

TEST_F(FilterResponseCalcTest, RecursiveSectionsMatchTheirTransferFunctions) {
    // The grid is logarithmic: point k lies at w0 * r^k, so 100 points run from 20 Hz to 20 * 1000
    // = 20000 Hz.
    const double fs = 48000, w0 = 2 * std::numbers::pi * 20 / fs, r = std::pow(1000.0, 1.0 / 99);
    std::vector<double> pb, pa;
    peaking(fs, 1000, 6, 1.5, pb, pa);
    struct Case {
        std::vector<double> b, a;
        int count;
    };
    // Second order sections have three taps and two feedback coefficients, first order ones two
    // and one. Each shape is also run with a single point, which is computed without the tables.
    const Case cases[] = {
        {pb, pa, 100}, {pb, pa, 6}, {pb, pa, 1}, {{0.3, 0.3}, {-0.4}, 80}, {{1, -1}, {-0.9}, 5}, {{0.2, 0.5}, {0.1}, 1},
    };
    for (Case const& c : cases) {
        setItem(item, c.b, c.a);
        std::vector<double> power(c.count), db(c.count);
        // The last argument true overwrites the arrays; false combines with what they hold.
        response->calcResponse(item, power.data(), db.data(), w0, r, c.count, true);
        double w = w0;
        for (int k = 0; k < c.count; ++k, w *= r) {
            const double expected = analyticPower(c.b, c.a, w);
            // The tolerance scales with the expected power, so large and small values are held to
            // the same relative accuracy.
            ASSERT_NEAR(power[k], expected, 1e-9 * expected) << c.b.size() << " " << c.count << " " << k;
            ASSERT_NEAR(db[k], 10 * std::log10(expected), 1e-9) << k;
        }
    }
    // The peaking section reaches its gain at its own frequency.
    setItem(item, pb, pa);
    double power = 0, db = 0;
    // One point placed exactly on the centre frequency. The ratio has no influence when there is
    // nothing after the first point.
    response->calcResponse(item, &power, &db, 2 * std::numbers::pi * 1000 / fs, 1.0, 1, true);
    EXPECT_NEAR(db, 6.0, 1e-9);
}

TEST_F(FilterResponseCalcTest, AccumulatingMultipliesPowersAndAddsDecibels) {
    std::vector<double> b1, a1, b2, a2;
    peaking(44100, 500, 9, 0.7, b1, a1);
    peaking(44100, 5000, -4, 2, b2, a2);
    const int n = 40;
    const double w0 = 0.001, r = 1.1;
    std::vector<double> power(n), db(n);
    setItem(item, b1, a1);
    response->calcResponse(item, power.data(), db.data(), w0, r, n, true);
    setItem(item, b2, a2);
    // The second section is folded into the results of the first, as for two filters in series:
    // powers multiply and decibels add.
    response->calcResponse(item, power.data(), db.data(), w0, r, n, false);
    double w = w0;
    for (int k = 0; k < n; ++k, w *= r) {
        const double p1 = analyticPower(b1, a1, w), p2 = analyticPower(b2, a2, w);
        ASSERT_NEAR(power[k], p1 * p2, 1e-9 * p1 * p2);
        ASSERT_NEAR(db[k], 10 * std::log10(p1) + 10 * std::log10(p2), 1e-9);
    }
}

TEST_F(FilterResponseCalcTest, TrigonometricTablesAreFilledOncePerGrid) {
    std::vector<double> b, a, power(30), db(30);
    peaking(44100, 500, 9, 0.7, b, a);
    setItem(item, b, a);
    response->calcResponse(item, power.data(), db.data(), 0.01, 1.05, 30, true);
    // The same start, ratio and count reuse the tables, even though the call accumulates instead
    // of overwriting.
    response->calcResponse(item, power.data(), db.data(), 0.01, 1.05, 30, false);
    EXPECT_EQ(response->getTrigFillCount(), 1);
    response->calcResponse(item, power.data(), db.data(), 0.01, 1.06, 30, true);
    // The ratio 1.06 needs a second fill. Going from 30 to 20 points needs a third, although the
    // shorter grid is the beginning of the longer one.
    response->calcResponse(item, power.data(), db.data(), 0.01, 1.06, 20, true);
    EXPECT_EQ(response->getTrigFillCount(), 3);
    // A single point is computed directly.
    response->calcResponse(item, power.data(), db.data(), 0.3, 1.0, 1, true);
    EXPECT_EQ(response->getTrigFillCount(), 3);
}

TEST_F(FilterResponseCalcTest, DegenerateItemsFloorOrWriteNothing) {
    // A zero numerator floors at 1e-200 (-2000 dB), never minus infinity.
    setItem(item, {0, 0, 0}, {0.1, 0.2});
    double power[3], db[3];
    response->calcResponse(item, power, db, 0.1, 1.2, 3, true);
    for (int k = 0; k < 3; ++k) {
        // The floor keeps the decibels finite: 10 * log10(1e-200) is -2000.
        EXPECT_EQ(power[k], 1e-200);
        EXPECT_NEAR(db[k], -2000.0, 1e-9);
    }
    // Shapes other than FIR, first order and biquad contribute nothing.
    for (auto const& [b, a] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{1, 2, 3}, {0.5}}, {{1}, {0.5}}, {{1, 2, 3, 4}, {0.1, 0.2, 0.3}}, {{1, 2}, {0.1, 0.2}}}) {
        setItem(item, b, a);
        // Preset values with accumulation on. An unsupported shape must leave them exactly as they
        // are, not multiply by 1 or add a floor.
        double p[2] = {7, 7}, d[2] = {8, 8};
        response->calcResponse(item, p, d, 0.1, 1.2, 2, false);
        EXPECT_EQ(p[0], 7);
        EXPECT_EQ(d[1], 8);
    }
    // FIR without taps: nothing passes.
    setItem(item, {}, {});
    // The floor of the recursive sections doesn't apply here: an empty sum gives a power of
    // exactly 0 and a decibel value of minus infinity.
    response->calcResponse(item, power, db, 0.1, 1.2, 3, true);
    EXPECT_EQ(power[2], 0.0);
    EXPECT_EQ(db[2], -std::numeric_limits<double>::infinity());
}

// Random taps evaluated over counts that put 0, 1 or more points in each third.
void checkFIRSplit(CFilterResponse& response, CAudioFilterStackItem& item) {
    // A fixed seed, so that a failure can be repeated with the same 37 taps.
    std::mt19937 rng(59);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> taps(37);
    for (double& t : taps)
        t = u(rng);
    setItem(item, taps, {});
    // Counts below 3 leave at least one third without points, and 4, 5, 7 and 100 don't divide
    // evenly, so a wrong boundary would skip a point or write past the end.
    for (int count : {0, 1, 2, 3, 4, 5, 7, 100}) {
        // The extra last element is a guard that must still be -5 afterwards. With a count of 0 it
        // is the only element, so nothing at all may be written.
        std::vector<double> power(count + 1, -5), db(count + 1, -5);
        response.calcResponse(item, power.data(), db.data(), 0.002, 1.05, count, true);
        double w = 0.002;
        for (int k = 0; k < count; ++k, w *= 1.05) {
            const double expected = analyticPower(taps, {}, w);
            // Random taps can almost cancel at some angle, so a fixed part is added to the
            // relative tolerance. The decibel check below is looser for the same reason.
            ASSERT_NEAR(power[k], expected, 1e-9 * (1 + expected)) << count << " " << k;
            ASSERT_NEAR(db[k], 10 * std::log10(expected), 1e-7) << count << " " << k;
        }
        EXPECT_EQ(power[count], -5) << "past the range";
        EXPECT_EQ(db[count], -5) << "past the range";
    }
}

TEST_F(FilterResponseCalcTest, FIRThirdsTogetherCoverEveryPointOnce) {
    checkFIRSplit(*response, item);
    // Each range alone writes only its own points.
    std::vector<double> taps = {0.5, 0.25};
    std::vector<double> power(9, -1), db(9, -1);
    // One job for points 3 to 5 of a grid of nine. startAngle belongs to point 0 of the whole
    // grid, not to firstPoint, so point 3 lies at 0.01 * 1.5^3 = 0.03375.
    CFilterResponse::CCalcParams p;
    p.taps = taps.data();
    p.tapCount = 2;
    p.power = power.data();
    p.decibels = db.data();
    p.startAngle = 0.01;
    p.ratio = 1.5;
    p.firstPoint = 3;
    p.pointCount = 3;
    CFilterResponse::CFIRThread::calcResponse(p);
    // A power can't be negative, so an element that still holds -1 was not written. That must be
    // true exactly outside 3 to 5.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(power[k] == -1, k < 3 || k >= 6) << k;
    EXPECT_NEAR(power[3], analyticPower(taps, {}, 0.01 * 1.5 * 1.5 * 1.5), 1e-12);
}

TEST_F(FilterResponseCalcTest, FIRJobsWithoutAThreadAreComputedByTheCaller) {
    ScopedCaptureConsole capture;
    for (int failing : {1, 2}) {
        // No idle thread to lend: every job needs a new one, and the first starts fail.
        CWorkerThreadPool::finishPersistentThreads();
        // Makes the next one or two thread starts fail, so the first round tests one job left to
        // the caller and the second round two.
        CWorkerThreadPool::FailingStartsForTesting = failing;
        std::vector<double> taps = {0.1, 0.7, -0.2};
        setItem(item, taps, {});
        const int count = 30;
        std::vector<double> power(count, -5), db(count, -5);
        response->calcResponse(item, power.data(), db.data(), 0.01, 1.1, count, true);
        // Zero shows that the failures were really used up; otherwise the correct curve below
        // would prove nothing about the fallback.
        EXPECT_EQ(CWorkerThreadPool::FailingStartsForTesting.load(), 0);
        double w = 0.01;
        for (int k = 0; k < count; ++k, w *= 1.1)
            ASSERT_NEAR(power[k], analyticPower(taps, {}, w), 1e-12) << failing << " " << k;
    }
    CWorkerThreadPool::FailingStartsForTesting = 0;
    int reported = 0;
    for (std::string const& line : capture.console.texts())
        reported += line.find("Error creating thread.") != std::string::npos;
    // One line per failed start: 1 in the first round and 2 in the second.
    EXPECT_EQ(reported, 3);
}

// --- The object ---

inline RegistryMark FilterResponseClassesRegistered;

class FilterResponseTest : public UIParamTest {
protected:
    void SetUp() override {
        UIParamTest::SetUp();
        // The mark skips classes that are registered already. The rows and tables are static so
        // that they outlive the fixture that registered them.
        if (!FilterResponseClassesRegistered) {
            FilterResponseClassesRegistered = true;
            ASSERT_EQ(registerAudioFilterGenClasses(), 0);
            static const CreatorRow rows[] = {
                {"test:filter-response", &ListeningResponse::create, &CFilterResponse::registerHandlers},
                {"test:response-listener", &CLevelMeterListener::create, &CLevelMeterListener::registerHandlers},
                {"test:peaking-gen", &PeakingGen::create, &CObject::registerHandlers},
                {"test:box-fir-gen", &BoxFIRGen::create, &CObject::registerHandlers},
                {"test:empty-gen", &EmptyGen::create, &CObject::registerHandlers},
                {"test:points-gen", &PointsGen::create, &CObject::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        // The monitor comes first because makeResponse passes its full name on to each response.
        monitor = makeWith<CSampleRateMonitor>(node, "monitor", "test:sample-rate-monitor",
                                               {{"interface-client", "^interface-client"}});
        CObject* gens = make(node, "gens");
        for (auto [name, tag] : {std::pair{"peaking", "test:peaking-gen"}, std::pair{"box", "test:box-fir-gen"},
                                 std::pair{"empty", "test:empty-gen"}, std::pair{"points", "test:points-gen"}})
            make(gens, name, tag);
        CObject* types = make(node, "types", "audio:fltgen-array");
        CObject* pointGens = make(node, "point-gens", "audio:fltgen-array");
        int index = 0;
        // The position in this list is the filter type: 0 peaking, 1 box, 2 empty. The point array
        // has one entry of its own, because spline plots use a separate generator array.
        for (char const* name : {"peaking", "box", "empty"})
            addItem(types, name, index++);
        addItem(pointGens, "points", 0);
        // The arrays take their items when their children are initialised.
        ASSERT_EQ(types->initChilds(), 0);
        ASSERT_EQ(pointGens->initChilds(), 0);
        // The rate is requested through the editor's client and followed by two ticks. From here
        // on the tests count on 44100 Hz, with half the rate at 22050 Hz.
        provider.rate = 44100;
        editor.client->requestSampleRate();
        tick();
        tick();
    }

    void addItem(CObject* array, char const* gen, int index) {
        // The texts are kept in local strings because the attribute list holds bare character
        // pointers, which must stay valid until makeWith returns.
        const std::string path = node->getFullName().getCStr() + std::string(".gens.") + gen;
        const std::string item = std::string("item-") + gen;
        const std::string number = std::to_string(index);
        makeWith(array, item.c_str(), "audio:fltgen-array-item", {{"fltgen", path.c_str()}, {"index", number.c_str()}});
    }

    CFilterResponse* makeResponse(AttrList extra = {}) {
        const std::string monitorName = monitor->getFullName().getCStr();
        const std::string nodeName = node->getFullName().getCStr();
        const std::string types = nodeName + ".types", points = nodeName + ".point-gens";
        // A working set of attributes; a test adds its own behind them through extra. Both combo
        // modes are given in the lower-case spelling that set-up accepts.
        AttrList attrs = {{"sample-rate-monitor", monitorName.c_str()},
                          {"gen-array", types.c_str()},
                          {"gen-array-points", points.c_str()},
                          {"combo-mode", "max"},
                          {"combo-mode-peak", "max"}};
        for (auto const& a : extra)
            attrs.push_back(a);
        auto* r = makeWith<CFilterResponse>(node, "response", "test:filter-response", attrs);
        // The hook has done its work once the response exists. Clearing it keeps later responses
        // from getting the same children and drops a function that refers to locals of the test.
        BuildChildren = nullptr;
        // Listens to the update event of the response, which is what updates() counts.
        watcher = make<CListener>(node, "watcher", TagListener);
        watcher->listenObject(r->getFullName(), CString("update"), CString("on-plain"));
        return r;
    }

    // A handle with its own value (the same for every element).
    CUIParam* simple(CFilterResponse* r, char const* name, char const* value, char const* genName = "") {
        // genname is the name under which the generator asks for the value. It stays empty for
        // handles the response uses itself, such as filter-type-param.
        return makeWith<CUIParam>(r, name, "ui:ui-param",
                                  {{"is-simple-attr", "true"}, {"shared-attribute-value", value}, {"genname", genName}});
    }
    static void setValue(CUIParam* p, char const* value) {
        EXPECT_EQ(p->setAttribute(CString("shared-attribute-value"), CString(value), true), 0);
    }

    // A typed peaking filter at 1 kHz, +6 dB, q 1.
    CFilterResponse* peakingResponse(AttrList extra = {}) {
        // The handles that tests change or release later are kept in members. The one for q is
        // not, as no test touches it again.
        CFilterResponse* r = makeResponse(extra);
        freq = simple(r, "p-freq", "1000", "freq");
        gain = simple(r, "p-gain", "6", "gain");
        simple(r, "p-q", "1", "q");
        type = simple(r, "filter-type-param", "0");
        return r;
    }

    // Returns the update events since the last call. The recorded calls are cleared each time, so
    // a bare call discards what the set-up caused.
    int updates() {
        loop->pump();
        int n = 0;
        for (auto const& c : callNames())
            n += c.ends_with(".watcher:on-plain");
        clearCalls();
        return n;
    }

    CSampleRateMonitor* monitor = nullptr;
    // These handles are null until peakingResponse sets them. Tests that make their own type
    // parameter store it in type as well.
    CUIParam* freq = nullptr;
    CUIParam* gain = nullptr;
    CUIParam* type = nullptr;
    CListener* watcher = nullptr;
};

TEST_F(FilterResponseTest, GridStopsBelowHalfTheSampleRateAndShowsTheExactValueAtTheFilterFrequency) {
    ASSERT_EQ(monitor->getSampleRate(), 44100.0);
    CFilterResponse* r = peakingResponse();
    ASSERT_EQ(r->getPlotCount(), 1);
    r->updateVisibleArea(20, 40000, 100);
    std::vector<double> plot = copy(r->getPlot(0));
    // Of 100 points, those from half the sample rate up are cut: point 91 lies near 21640 Hz and
    // point 92 would lie near 23370 Hz, above 22050. That leaves 0 to 91, so 92 values.
    ASSERT_EQ(plot.size(), 92u);
    EXPECT_EQ(copy(r->getSumPlot()).size(), 92u);
    std::vector<double> b, a;
    peaking(44100, 1000, 6, 1, b, a);
    const double ratio = std::pow(2000.0, 1.0 / 99);
    // Point 51 lies nearest 1 kHz and shows the exact +6 dB.
    const int exact = (int)std::lround(99 * std::log(1000.0 / 20) / std::log(2000.0));
    ASSERT_EQ(exact, 51);
    for (int k = 0; k < 92; ++k) {
        // The nearest point is computed at the filter frequency itself, while its neighbours stay
        // on the logarithmic grid.
        const double f = k == exact ? 1000 : 20 * std::pow(ratio, k);
        ASSERT_NEAR(plot[k], 10 * std::log10(analyticPower(b, a, 2 * std::numbers::pi * f / 44100)), 1e-9) << k;
    }
    EXPECT_NEAR(plot[exact], 6.0, 1e-9);
    EXPECT_NEAR(20 * std::pow(ratio, 91), 21600, 100);
}

TEST_F(FilterResponseTest, ChangesMarkOnlyTheirPlotsAndTheGettersRecompute) {
    CFilterResponse* r = peakingResponse({{"filter-count", "3"}});
    ASSERT_EQ(r->getPlotCount(), 3);
    updates();
    r->updateVisibleArea(20, 20000, 50);
    EXPECT_EQ(updates(), 1);
    r->updateVisibleArea(20, 20000, 50);
    EXPECT_EQ(updates(), 0) << "the same area again";
    // Reading the sum brings every plot up to date, which the flags below confirm and the next
    // step needs as its starting point.
    const std::vector<double> before = copy(r->getSumPlot());
    ASSERT_EQ(before.size(), 50u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(r->getPlotData(i)->needsUpdate);
    // The range 1, 1 outdates plot 1 and leaves its neighbours alone.
    ASSERT_EQ(r->updateParamState(gain, 1, 1), 0);
    EXPECT_EQ(updates(), 1);
    EXPECT_FALSE(r->getPlotData(0)->needsUpdate);
    EXPECT_TRUE(r->getPlotData(1)->needsUpdate);
    EXPECT_FALSE(r->getPlotData(2)->needsUpdate);
    // A new value reaches every typed plot and the sum.
    setValue(gain, "-6");
    EXPECT_GE(updates(), 1);
    const std::vector<double> after = copy(r->getSumPlot());
    ASSERT_EQ(after.size(), 50u);
    // Changing the gain from 6 to -6 dB swaps numerator and denominator of the peaking section, so
    // every decibel value just changes its sign.
    for (size_t k = 0; k < after.size(); ++k)
        ASSERT_NEAR(after[k], -before[k], 1e-9) << k;
    // A new sample rate recomputes everything.
    provider.rate = 96000;
    editor.client->requestSampleRate();
    tick();
    tick();
    EXPECT_EQ(monitor->getSampleRate(), 96000.0);
    // The rate enters every coefficient and angle, so a new one outdates plots whose parameters
    // did not change.
    EXPECT_TRUE(r->getPlotData(0)->needsUpdate);
    EXPECT_GE(updates(), 1);
}

TEST_F(FilterResponseTest, GridsThatCannotBeShownGiveEmptyPlots) {
    CFilterResponse* r = peakingResponse();
    struct Case {
        double low, high;
        int points;
    };
    // No points, a single point, and a range that starts at 30000 Hz, above half the sample rate.
    // The single plot is then null, while the sum is still an object, with a length of 0.
    for (Case const& c : {Case{20, 20000, 0}, Case{20, 20000, 1}, Case{30000, 40000, 10}}) {
        r->updateVisibleArea(c.low, c.high, c.points);
        EXPECT_EQ(r->getPlot(0), nullptr) << c.low << " " << c.points;
        ASSERT_NE(r->getSumPlot(), nullptr);
        EXPECT_EQ(r->getSumPlot()->capacity, 0);
    }
    EXPECT_EQ(r->getPlot(-1), nullptr);
    EXPECT_EQ(r->getPlot(1), nullptr);
    // An empty filter stack is flat.
    r->updateVisibleArea(20, 20000, 10);
    setValue(type, "2");
    // Type 2 adds no filters to the stack. Nothing is filtered, so all ten points are 0 dB instead
    // of the plot being empty.
    EXPECT_EQ(copy(r->getPlot(0)), std::vector<double>(10, 0.0));
    // A type without generator gives nothing.
    setValue(type, "7");
    EXPECT_EQ(r->getPlot(0), nullptr);
}

TEST_F(FilterResponseTest, TheNumberOfPlotsFollowsTheFilterCountAndTheGenerators) {
    struct Case {
        char const* filterCount;  // attribute
        char const* countParam;   // handle value, or null
        char const* splines;
        int plots;
    };
    // A filter-count-param handle replaces the attribute, 2.5 gives 3, and an attribute of 0 or an
    // empty one counts as 1. Spline names are added on top: 2 + 2 = 4 and -1 + 2 = 1, while -5 + 2
    // = -3 leaves no plot.
    const Case cases[] = {
        {"0", nullptr, "", 1}, {"", nullptr, "", 1}, {"4", nullptr, "", 4}, {"4", "2", "", 2},
        {"4", "2.5", "", 3},   {"1", "2", "a b", 4}, {"1", "-1", "a b", 1},
        // A count that makes the total negative leaves no plot.
        {"1", "-5", "a b", 0},
    };
    for (Case const& c : cases) {
        CFilterResponse* r = makeResponse({{"filter-count", c.filterCount}, {"spline-filters", c.splines}});
        // The count is taken when a parameter registers.
        simple(r, "gain", "1", "gain");
        if (c.countParam) simple(r, "filter-count-param", c.countParam);
        EXPECT_EQ(r->getPlotCount(), c.plots) << c.filterCount << " " << (c.countParam ? c.countParam : "-");
        // Response and watcher are released so that the next round can create them again under the
        // same names.
        r->release();
        watcher->release();
    }
}

TEST_F(FilterResponseTest, AnInactiveGeneratorParameterRemovesEveryPlot) {
    CFilterResponse* r = peakingResponse({{"filter-count", "2"}});
    r->updateVisibleArea(20, 20000, 10);
    ASSERT_EQ(r->getPlotCount(), 2);
    ASSERT_NE(r->getPlot(0), nullptr);
    CUIParam* banded = makeWith<CUIParam>(r, "banded", "ui:ui-param",
                                          {{"bridge", "^^gains-bridge"}, {"element", "-1"}, {"genname", "band"}});
    // Element -1 leaves the parameter inactive, and one inactive generator parameter is enough to
    // remove all plots and the sum, not just one curve.
    EXPECT_EQ(r->getPlotCount(), 0);
    EXPECT_EQ(r->getSumPlot(), nullptr);
    // With element 0 the parameter becomes active. Both plots return marked as outdated, and the
    // visible area doesn't have to be set again.
    EXPECT_EQ(banded->setAttribute(CString("element"), 0, true), 0);
    EXPECT_TRUE(banded->checkActiveState());
    ASSERT_EQ(r->getPlotCount(), 2);
    EXPECT_TRUE(r->getPlotData(0)->needsUpdate);
    EXPECT_NE(r->getPlot(1), nullptr);
}

TEST_F(FilterResponseTest, SplinePlotsTakeTheirPointsFromTheirParameter) {
    // These are sums of powers of two, so they pass through float or double storage unchanged and
    // can be compared exactly below.
    const std::vector<double> values = {0.5, 0.25, -0.125, 0.0625};
    gains().setElements(change(gains(), 0, 0, values), nullptr, CAudioParamDist{});
    drain();
    tick();
    ScopedCaptureConsole capture;
    // Spline plots come first, in the order of their names: curve is plot 0, missing is plot 1,
    // and the one typed filter becomes plot 2.
    CFilterResponse* r = makeResponse({{"spline-filters", "curve missing"}});
    makeWith<CUIParam>(r, "curve", "ui:ui-param",
                       {{"bridge", "^^gains-bridge"}, {"genname", "curve"}, {"is-spline", "true"}});
    type = simple(r, "filter-type-param", "2");
    tick();
    ASSERT_EQ(r->getPlotCount(), 3);
    r->updateVisibleArea(100, 10000, 20);
    const int elements = bridge->getElementCount(0);
    ASSERT_GE(elements, 4);
    // The generator gets every element of the bridge, not just the four values set above, so the
    // expected curve uses them all as taps.
    std::vector<double> taps(bridge->getStorage().getGroupValues(0), bridge->getStorage().getGroupValues(0) + elements);
    EXPECT_EQ(std::vector<double>(taps.begin(), taps.begin() + 4), values);
    const std::vector<double> plot = copy(r->getPlot(0));
    ASSERT_EQ(plot.size(), 20u);
    const double ratio = std::pow(100.0, 1.0 / 19);
    double w = 2 * std::numbers::pi * 100 / 44100;
    for (int k = 0; k < 20; ++k, w *= ratio)
        ASSERT_NEAR(plot[k], 10 * std::log10(analyticPower(taps, {}, w)), 1e-7) << k;
    EXPECT_EQ(r->getPlot(1), nullptr) << "no parameter carries the name";
    EXPECT_EQ(copy(r->getPlot(2)), std::vector<double>(20, 0.0));
    // A typed generator parameter registered among the spline ones is reported.
    simple(r, "late", "1", "late");
    bool reported = false;
    for (std::string const& line : capture.console.texts())
        reported |= line.find("Invalid filter 'late' precedence.") != std::string::npos;
    EXPECT_TRUE(reported) << "index 1 of 2 spline filters is a typed parameter's";
}

TEST_F(FilterResponseTest, BandValuesOfTheListenerChildWeightTheTypedPlots) {
    const std::string selectorPath =
        std::string(groupSelector(node, "group-selector", 0)->getFullName().getCStr());
    // The listener has to be a child before the response initialises its children. The function
    // captures selectorPath by reference, which works because makeResponse runs and clears it
    // while the string is alive.
    BuildChildren = [&](CObject* o) {
        makeWith<CLevelMeterListener>(o, "l0", "test:response-listener",
                                      {{"viz-name", "src"}, {"group-selector", selectorPath.c_str()}});
    };
    CFilterResponse* r = peakingResponse({{"filter-count", "3"}});
    ASSERT_EQ(r->getListeners().getCount(), 1);
    CLevelMeterListener* l = r->getListeners()[0];
    // Sends one meter record for group 0 with the same number in both value fields. The keeper
    // holds the record for the length of the call.
    auto feed = [l](int band, double value, double time) {
        CPtrKeeper<CAudioVizData*> keep(meterRecord(0, band, value, value, time));
        l->onData(CString("src"), keep.get());
    };
    r->updateVisibleArea(20, 20000, 30);
    const std::vector<double> plain = copy(r->getPlot(0));
    ASSERT_EQ(plain.size(), 30u);
    EXPECT_EQ(copy(r->getWeightedPlot(0)), plain) << "weight 1";
    updates();
    // Fewer bands than filters: the rest show the whole filter.
    feed(0, 0.5, 2.0);
    EXPECT_EQ(updates(), 1);
    EXPECT_EQ(r->getPlotData(0)->weight, 0.5) << "linear, as it came";
    EXPECT_EQ(r->getPlotData(1)->weight, 1.0);
    EXPECT_EQ(r->getPlotData(2)->weight, 1.0);
    const std::vector<double> half = copy(r->getWeightedPlot(0));
    ASSERT_EQ(half.size(), 30u);
    // The weight mixes amplitudes, not decibels: weight * filtered + (1 - weight) * unfiltered. At
    // a peak of 6 dB with weight 0.5 that is 0.5 * 1.995 + 0.5 = 1.498, about 3.5 dB and not 3.
    for (int k = 0; k < 30; ++k)
        ASSERT_NEAR(half[k], 20 * std::log10(0.5 * std::pow(10, plain[k] / 20) + 0.5), 1e-9) << k;
    // A band without readings shows the whole filter; values outside 0 ... 1 are clamped.
    feed(2, -0.3, 2.0);
    EXPECT_EQ(r->getPlotData(0)->weight, 0.5);
    EXPECT_EQ(r->getPlotData(1)->weight, 1.0) << "band 1 has no active channel";
    // -0.3 is clamped to 0, which leaves the unfiltered signal and so a flat line.
    EXPECT_EQ(r->getPlotData(2)->weight, 0.0);
    EXPECT_EQ(copy(r->getWeightedPlot(2)), std::vector<double>(30, 0.0)) << "weight 0 is flat";
    feed(1, 0.25, 3.0);
    EXPECT_EQ(r->getPlotData(1)->weight, 0.25);
    feed(0, 1.7, 4.0);
    EXPECT_EQ(r->getPlotData(0)->weight, 1.0);
    // An older value changes nothing.
    updates();
    // Time 1.0 lies before the 4.0 already seen for this band, so the value is ignored and no
    // update is sent.
    feed(0, 0.2, 1.0);
    EXPECT_EQ(updates(), 0);
    EXPECT_EQ(r->getPlotData(0)->weight, 1.0);
    // Cleared readings: every weight back to 1. Unknown listeners change nothing.
    r->handleNewBandValue(0, -1, -1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r->getPlotData(i)->weight, 1.0);
    updates();
    // There is a single listener, with index 0, so index 5 matches none and not even an update
    // event is sent.
    r->handleNewBandValue(5, 0, 9.0);
    EXPECT_EQ(updates(), 0);
}

TEST_F(FilterResponseTest, UnknownComboModeFailsTheSetUp) {
    long err = 0;
    // The mode names are case-sensitive: max is accepted elsewhere in these tests, Max is not. The
    // error comes back through err.
    makeWith<CFilterResponse>(node, "bad", "test:filter-response",
                              {{"sample-rate-monitor", monitor->getFullName().getCStr()}, {"combo-mode", "Max"}},
                              &err);
    EXPECT_EQ(errorMessage(err), "Invalid combo mode.");
}

TEST_F(FilterResponseTest, ReleasedParametersAreForgotten) {
    CFilterResponse* r = peakingResponse();
    r->updateVisibleArea(20, 20000, 10);
    ASSERT_NE(r->getPlot(0), nullptr);
    freq->release();
    EXPECT_TRUE(r->getPlotData(0)->needsUpdate);
    EXPECT_EQ(r->getPlot(0), nullptr) << "a missing generator parameter empties the plot";
    // The remaining parameters still work after one was released: the response takes a state
    // change for gain without an error.
    ASSERT_EQ(r->updateParamState(gain, 0, 0), 0);
    type->release();
    EXPECT_EQ(r->getPlot(0), nullptr);
    // Without the type parameter there is no plot to show, but the sum can still be read and is
    // not null.
    EXPECT_NE(r->getSumPlot(), nullptr);
}

TEST_F(FilterResponseTest, FIRFiltersAreEvaluatedThroughTheWorkerJobs) {
    CFilterResponse* r = makeResponse();
    simple(r, "taps", "8", "taps");
    type = simple(r, "filter-type-param", "1");
    r->updateVisibleArea(20, 20000, 64);
    const std::vector<double> plot = copy(r->getPlot(0));
    ASSERT_EQ(plot.size(), 64u);
    const std::vector<double> taps(8, 1.0 / 8);
    // The same logarithmic grid as the response uses: 64 points from 20 Hz to 20 kHz, so the ratio
    // is the 63rd root of 1000.
    double w = 2 * std::numbers::pi * 20 / 44100;
    const double ratio = std::pow(1000.0, 1.0 / 63);
    for (int k = 0; k < 64; ++k, w *= ratio)
        ASSERT_NEAR(plot[k], 10 * std::log10(analyticPower(taps, {}, w)), 1e-7) << k;
}

} // namespace
} // namespace zek::test::filter_response_test
