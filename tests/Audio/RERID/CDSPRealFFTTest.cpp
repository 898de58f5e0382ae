#include "CDSPRealFFT.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CDSPBlockManager.h"
#include "CErrorCode.h"
#include "CFileWriter.h"
#include "CSystem.h"
#include "ZekTestEnv.h"

namespace zek {
namespace {

std::vector<std::complex<double>> naiveDFT(const std::vector<double>& x) {
    const int S = (int)x.size();
    std::vector<std::complex<double>> bins(S / 2 + 1);
    for (int k = 0; k <= S / 2; ++k)
        for (int i = 0; i < S; ++i)
            bins[k] += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * k * i / S);
    return bins;
}

std::vector<double> randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}

TEST(CDSPRealFFT, SetUpOfOrderElevenHasItsSizeAndScale) {
    CDSPRealFFTKeeper keeper;
    ASSERT_EQ(keeper.acquire(11), 0);
    EXPECT_EQ(keeper->order, 11);
    EXPECT_EQ(keeper->size, 2048);
    EXPECT_EQ(keeper->scale, 1.0 / 2048);
}

TEST(CDSPRealFFT, CacheLendsDistinctSetUpsAndReusesTheLastReleased) {
    CDSPRealFFT *first, *second;
    {
        CDSPRealFFTKeeper a, b;
        ASSERT_EQ(a.acquire(7), 0);
        ASSERT_EQ(b.acquire(7), 0);
        first = a.get();
        second = b.get();
        EXPECT_NE(first, second);
        a.release(); // released first, b second (at scope end)
    }
    CDSPRealFFTKeeper c, d;
    ASSERT_EQ(c.acquire(7), 0);
    ASSERT_EQ(d.acquire(7), 0);
    EXPECT_EQ(c.get(), second);
    EXPECT_EQ(d.get(), first);
}

TEST(CDSPRealFFT, OrderOutsideTheCacheFails) {
    for (int order : {-1, 31}) {
        CDSPRealFFTKeeper keeper;
        EXPECT_TRUE(isError(keeper.acquire(order))) << order;
        EXPECT_EQ(keeper.get(), nullptr);
    }
}

TEST(CDSPRealFFT, PermLayoutMatchesTheDFTAndRoundTripsUnscaled) {
    for (int order : {1, 2, 3, 6, 10}) {
        const int S = 1 << order;
        const std::vector<double> x = randomSignal(S, order);
        const auto bins = naiveDFT(x);
        CDSPRealFFTKeeper keeper;
        ASSERT_EQ(keeper.acquire(order), 0);
        std::vector<double> data = x;
        keeper->forwardPerm(data.data());
        EXPECT_NEAR(data[0], bins[0].real(), 1e-9);
        EXPECT_NEAR(data[1], bins[S / 2].real(), 1e-9);
        for (int k = 1; k < S / 2; ++k) {
            EXPECT_NEAR(data[2 * k], bins[k].real(), 1e-9) << order << " bin " << k;
            EXPECT_NEAR(data[2 * k + 1], bins[k].imag(), 1e-9) << order << " bin " << k;
        }
        keeper->inversePerm(data.data());
        for (int i = 0; i < S; ++i)
            EXPECT_NEAR(data[i], x[i] * S, 1e-9 * S);
    }
}

TEST(CDSPRealFFT, LibraryLayoutMatchesTheDFTOnAlignedAndUnalignedData) {
    const int order = 5, S = 32;
    const std::vector<double> x = randomSignal(S, 5);
    const auto bins = naiveDFT(x);
    CDSPRealFFTKeeper keeper;
    ASSERT_EQ(keeper.acquire(order), 0);
    for (int offset : {0, 1}) { // 16-byte aligned and not
        std::vector<double> storage(S + 4, 0.0);
        double* data = storage.data() + offset;
        std::copy(x.begin(), x.end(), data);
        keeper->forward(data);
        for (int k = 0; k <= S / 2; ++k) {
            EXPECT_NEAR(data[2 * k], bins[k].real(), 1e-9) << offset;
            EXPECT_NEAR(data[2 * k + 1], bins[k].imag(), 1e-9) << offset;
        }
        keeper->inverse(data);
        for (int i = 0; i < S; ++i)
            EXPECT_NEAR(data[i], x[i] * S, 1e-9) << offset;
    }
}

TEST(CDSPRealFFT, SharedPlansAreMadeOnceAndTransformBetweenBlocks) {
    const int order = 6, S = 64;
    CDSPRealFFTPlans const* plans = CDSPRealFFT::getPlans(order);
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(CDSPRealFFT::getPlans(order), plans);
    EXPECT_EQ(plans->size, S);
    EXPECT_EQ(CDSPRealFFT::getPlans(31), nullptr);
    EXPECT_EQ(CDSPRealFFT::getPlans(-1), nullptr);

    const std::vector<double> x = randomSignal(S, 7);
    const auto bins = naiveDFT(x);
    CDSPBlockManager manager;
    CDSPBlockRef time(manager.alloc(8 * S)), spectrum(manager.alloc(8 * (S + 2)));
    std::copy(x.begin(), x.end(), time.get());
    plans->forward(time.get(), spectrum.get());
    for (int k = 0; k <= S / 2; ++k) {
        EXPECT_NEAR(spectrum.get()[2 * k], bins[k].real(), 1e-9);
        EXPECT_NEAR(spectrum.get()[2 * k + 1], bins[k].imag(), 1e-9);
    }
    plans->inverse(spectrum.get(), time.get());
    for (int i = 0; i < S; ++i)
        EXPECT_NEAR(time.get()[i] * plans->scale, x[i], 1e-12);
}

// A cache folder of its own for one test, and the plans and wisdom of the process
// released around it. Its planners measure only when the test waits for them, and
// without a cap on the time, so that every order is kept as wisdom however loaded the
// machine is.
class WisdomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        cache.emplace("XDG_CACHE_HOME", folder.path());
        file = CString(folder.path().c_str()) + "/zek/fftw-wisdom";
        CDSPRealFFT::releasePlans();
        times = CDSPRealFFT::setPlannerTimes({0.0, -1.0});
    }
    void TearDown() override {
        CDSPRealFFT::releasePlans();
        CDSPRealFFT::setPlannerTimes(times);
        cache.reset();
    }
    void writeFile(std::string const& text) {
        CSystem::createFolder(CString(folder.path().c_str()) + "/zek");
        CFileWriter w;
        ASSERT_EQ(w.open(file, false), 0);
        ASSERT_EQ(w.write(text.data(), int(text.size())), 0);
        ASSERT_EQ(w.close(), 0);
    }
    std::string readFile() {
        std::string text;
        if (FILE* f = std::fopen(file.convertToASCII().getCStr(), "rb")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

    test::TempFolder folder;
    std::optional<test::ScopedEnv> cache;
    CString file;
    CDSPRealFFT::PlannerTimes times;
};

TEST_F(WisdomTest, FileLivesInTheUsersCacheFolder) {
    EXPECT_EQ(CDSPRealFFT::getWisdomFileName(), file);
}

TEST_F(WisdomTest, PreparingSavesWisdomThatLoadsAgain) {
    CDSPRealFFT::preparePlans(2, 3);
    ASSERT_NE(CDSPRealFFT::getPlans(2), nullptr);
    CDSPRealFFT::waitForMeasuredPlans();
    const std::string saved = readFile();
    EXPECT_EQ(saved.rfind("zek-fftw-wisdom 1 ", 0), 0u) << saved.substr(0, 80);
    EXPECT_NE(saved.find("(fftw-3"), std::string::npos);
    EXPECT_TRUE(CDSPRealFFT::loadWisdom(file));
    EXPECT_TRUE(CDSPRealFFT::saveWisdom(file));
    EXPECT_TRUE(CDSPRealFFT::loadWisdom(file));
}

// Without wisdom the plans are estimated at once and measured ones replace them later;
// both give the same transform within rounding, and the estimated set stays usable by
// a holder that has not moved on yet. A planner ended before it measured (the last
// instance went) starts again with the next instance.
TEST_F(WisdomTest, MeasuredPlansReplaceEstimatedOnesWithTheSameTransform) {
    constexpr int Order = 14;
    CDSPRealFFT::preparePlans(Order, Order);
    CDSPRealFFTPlans const* estimated = CDSPRealFFT::getPlans(Order);
    ASSERT_NE(estimated, nullptr);
    CDSPRealFFT::finishPlanner(); // in its pause: nothing measured
    EXPECT_EQ(CDSPRealFFT::latestPlans(estimated), estimated);
    CDSPRealFFT::preparePlans(Order, Order);
    const int size = 1 << Order;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    CDSPBlockManager manager;
    CDSPScratch timeBlock, first, second;
    double* time = timeBlock.allocate(&manager, size + 2);
    double* a = first.allocate(&manager, size + 2);
    double* b = second.allocate(&manager, size + 2);
    ASSERT_TRUE(time && a && b);
    for (int i = 0; i < size; ++i)
        time[i] = dist(rng);
    estimated->forward(time, a);

    CDSPRealFFT::waitForMeasuredPlans();
    CDSPRealFFTPlans const* measured = CDSPRealFFT::latestPlans(estimated);
    EXPECT_NE(measured, estimated);
    EXPECT_EQ(CDSPRealFFT::getPlans(Order), measured);
    EXPECT_EQ(CDSPRealFFT::latestPlans(measured), measured);
    measured->forward(time, b);
    double largest = 0.0, difference = 0.0;
    for (int i = 0; i < size + 2; ++i) {
        largest = std::max(largest, std::abs(a[i]));
        difference = std::max(difference, std::abs(a[i] - b[i]));
    }
    EXPECT_LE(difference, 1e-12 * largest);
    estimated->forward(time, b); // still alive
    EXPECT_EQ(std::memcmp(a, b, sizeof(double) * (size + 2)), 0);
    EXPECT_NE(readFile().find("(fftw-3"), std::string::npos) << "the measured plans' wisdom is saved";
    // Kept as wisdom, so that a later session measures nothing.
    double* t = fftw_alloc_real(std::size_t(size) + 2);
    fftw_complex* bins = fftw_alloc_complex(std::size_t(size) / 2 + 1);
    fftw_plan known[] = {
        fftw_plan_dft_r2c_1d(size, t, bins, FFTW_MEASURE | FFTW_WISDOM_ONLY | FFTW_PRESERVE_INPUT),
        fftw_plan_dft_c2r_1d(size, bins, t, FFTW_MEASURE | FFTW_WISDOM_ONLY | FFTW_DESTROY_INPUT)};
    for (fftw_plan p : known) {
        EXPECT_NE(p, nullptr);
        if (p) fftw_destroy_plan(p);
    }
    fftw_free(t);
    fftw_free(bins);
}

TEST_F(WisdomTest, SavingTheWisdomTheFileHoldsLeavesTheFileAlone) {
    ASSERT_TRUE(CDSPRealFFT::saveWisdom(file));
    struct stat first {}, again {};
    ASSERT_EQ(stat(file.convertToASCII().getCStr(), &first), 0);
    const std::string saved = readFile();
    ASSERT_TRUE(CDSPRealFFT::saveWisdom(file));
    ASSERT_EQ(stat(file.convertToASCII().getCStr(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino) << "not written again";
    writeFile(saved.substr(0, saved.size() - 1));
    ASSERT_TRUE(CDSPRealFFT::saveWisdom(file));
    EXPECT_EQ(readFile(), saved);
}

TEST_F(WisdomTest, MissingDamagedOrForeignFilesAreIgnored) {
    EXPECT_FALSE(CDSPRealFFT::loadWisdom(file)) << "missing";
    ASSERT_TRUE(CDSPRealFFT::saveWisdom(file));
    const std::string good = readFile();
    const std::size_t body = good.find('\n') + 1;
    const std::string cases[] = {
        "",                                                       // empty
        good.substr(0, body) + "(fftw-3.3.10 fftw_wisdom #x1 (broken", // damaged body
        "zek-fftw-wisdom 1 fftw-0.0 another processor\n" + good.substr(body), // foreign
        good.substr(body),                                        // the library's text without ours
        std::string(100, '\0'),                                  // binary
    };
    for (std::string const& text : cases) {
        writeFile(text);
        EXPECT_FALSE(CDSPRealFFT::loadWisdom(file)) << text.substr(0, 60);
    }
    // Plans still work after the refused files.
    EXPECT_NE(CDSPRealFFT::getPlans(4), nullptr);
}

} // namespace
} // namespace zek
