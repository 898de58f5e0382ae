/*
 * Computes where an axis shows ticks and labels, and the label texts, from a value range and the
 * two end coordinates. updatePositions clears the previous results and then takes one of three
 * ways: evenly spaced lines refined by halving, one label per title, or values at chosen steps.
 * The stepped way places the ends and zero first and then runs a major, a label and a minor pass,
 * in that order, so that the later ones can give way to what the earlier ones placed. These ways
 * share the range, span, hairlines and labels as members, so the inputs must be set before the
 * call.
 */
#include "CRulerCalc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "CParamBridge.h"
#include "CUIParam.h"
#include "CValueConverter.h"
#include "CValueList.h"

namespace zek {

namespace {

// The tolerance is absolute and tiny: between two values of 2 or more it accepts nothing but
// equality, so it absorbs rounding near zero and not on large ranges.
bool isNear(double a, double b) {
    return std::fabs(a - b) <= DBL_EPSILON;
}

// A stretch of the axis (relative coordinates) where a pass makes no tick, or no label.
// An open stretch leaves its ends free.
struct Zone {
    // The ends are relative to origin, as coord returns them. A closed stretch mirrors a rule that
    // demands more than a distance, an open one a rule that refuses less than it.
    double lo, hi;
    bool isOpen;
};

// Going from c in the direction dir, the first coordinate in none of the zones
// (infinite when they reach to the axis' end).
double firstFree(double c, double dir, std::vector<Zone> const& zones) {
    // Zones may overlap in any order, so the scan repeats until a full round moves nothing: from 3
    // with the zones 0 to 5 and 4 to 9 it goes to 5 and then to 9. The edge being left does not
    // count as inside, which makes the loop end.
    for (bool moved = true; moved && std::isfinite(c);) {
        moved = false;
        for (Zone const& z : zones) {
            const bool inside = dir > 0 ? (z.isOpen ? z.lo < c : z.lo <= c) && c < z.hi
                                        : z.lo < c && (z.isOpen ? c < z.hi : c <= z.hi);
            if (inside) {
                c = dir > 0 ? z.hi : z.lo;
                moved = true;
            }
        }
    }
    return c;
}

// A pass of up to this many candidates takes each of them.
constexpr double MaxWalkedCandidates = 65536.0;

// Same sign and exponent, both normal: the stretch of values on one grid of steps.
bool isSameBinade(double a, double b) {
    return std::isnormal(a) && std::isnormal(b) && std::signbit(a) == std::signbit(b) && std::ilogb(a) == std::ilogb(b);
}

// Takes n steps of v = v - step as the candidate loop takes them, each rounded. Inside one
// binade, once two steps were rounded on its grid, every further step subtracts the same
// amount, so a run that stays clear of the binade's ends is taken as one product, exactly.
// False when a step on the way would leave v unchanged or not finite (where the loop ends).
bool walkCandidates(double& v, double step, uint64_t n) {
    while (n > 0) {
        // Single steps come first because their rounding can differ until two neighbours lie on
        // the same grid; a change of binade on the way starts this again.
        const double a = v - step;
        if (a == v || !std::isfinite(a)) return false;
        v = a;
        if (--n == 0) return true;
        const double b = a - step;
        if (b == a || !std::isfinite(b)) return false;
        if (!isSameBinade(a, b)) continue;
        v = b;
        if (--n == 0) return true;
        const double c = b - step;
        if (c == b || !std::isfinite(c)) return false;
        if (!isSameBinade(b, c)) continue;
        v = c;
        if (--n == 0) return true;
        const double d = b - c;
        // The end of the binade the steps go towards, one unit of its grid inside.
        const int e = std::ilogb(c);
        // A double has 52 fraction bits, so neighbours with exponent e are 2^(e-52) apart. Between
        // 8 and 16, where e is 3, that is 2^-49.
        const double unit = std::ldexp(1.0, e - 52);
        const double low = std::ldexp(1.0, e) + unit, high = std::ldexp(1.0, e + 1) - unit;
        // When d and c have the same sign the steps shrink the magnitude, so the run heads for the
        // lower end of the binade; otherwise it heads for the upper one.
        const double end = (d > 0.0) == (c > 0.0) ? std::copysign(low, c) : std::copysign(high, c);
        double run = std::floor((c - end) / d);
        // The division above is rounded and may give a step too many, so the run is shortened
        // until its last value is not beyond end.
        while (run > 0.0 && (c - run * d - end) * d < 0.0)
            run -= 1.0;
        if (run <= 0.0) continue;
        // The comparison is made in doubles and the cast happens only for a run below n, since a
        // run too large for uint64_t could not be converted.
        const uint64_t taken = run < double(n) ? uint64_t(run) : n;
        v = c - double(taken) * d;
        n -= taken;
    }
    return true;
}

} // namespace

// The maximum lands on startCoord and the minimum at the other end, whichever way the axis runs.
// With start 0 and end 100 the maximum gives 0 and the minimum 100; with start 100 and end 0 they
// give 100 and 0. Without addOrigin the result is measured from the axis' lower end. A waveform
// uses half of the extent.
double CRulerCalc::convertValueToCoord(double value, bool invert, bool addOrigin) const {
    double n = CValueConverter::convertRealToAutomation(value, minValue, maxValue, isLog, scalePower);
    if (invert) n = 1.0 - n;
    const double s = isWaveform ? (endCoord - startCoord) * 0.5 : endCoord - startCoord;
    const double offset = addOrigin ? std::min(0.0, s) + startCoord : 0.0;
    return endCoord > startCoord ? (1.0 - n) * s + offset : -(n * s) + offset;
}

// The result points into the values held by the list object, so it is for immediate use and must
// not be stored.
CStringList const* CRulerCalc::titleList() {
    CValueList* list = titles.get();
    return list ? &list->getValues(false) : nullptr;
}

// A titles list takes precedence over scaleParam, and that over the plain number. For scaleParam
// the value is first brought to 0..1 with a power of 1.0, not scalePower, and the parameter's
// display value is then formatted.
CString CRulerCalc::convertValueToTitle(double value) {
    const double kilo = isLog ? 1.0 : 0.0;
    if (CStringList const* list = titleList())
        return CValueConverter::convertValueToTitle(value, kilo, labelFormat, list, minValue, maxValue);
    if (scaleParam) {
        const double n = CValueConverter::convertRealToAutomation(value, minValue, maxValue, isLog, 1.0);
        return CValueConverter::convertValueToTitle(scaleParam->getDisplayValue(n, 0), kilo, labelFormat, nullptr,
                                                    0.0, 1.0);
    }
    return CValueConverter::convertValueToTitle(value, kilo, labelFormat, nullptr, minValue, maxValue);
}

// Handles rising and falling ranges alike, and a range that merely touches zero at one end counts
// as containing it.
bool CRulerCalc::zeroInRange() const {
    return maxValue > minValue ? minValue <= 0.0 && 0.0 <= maxValue : maxValue <= 0.0 && 0.0 <= minValue;
}

void CRulerCalc::addTick(int level, double at, bool minor) {
    hairlines[level].add(CHairlineItem{at, minor});
}

// Value and label are added together, so labelValues[i] belongs to labels[i]; processIntegerLabels
// relies on this.
void CRulerCalc::addLabel(double at, double value) {
    labelValues.add(value);
    labels.add(Label(at, convertValueToTitle(value)));
}

void CRulerCalc::updatePositions(bool vertical) {
    hairlines.clear();
    labels.clear();
    labelValues.clear();
    origin = std::min(0.0, endCoord - startCoord) + startCoord;
    span = (endCoord - startCoord) * (isWaveform ? 0.5 : 1.0);
    if (std::fabs(minValue) <= DBL_EPSILON && std::fabs(maxValue) <= DBL_EPSILON) return;
    // An axis without extent still shows the maximum as one label, with no tick and no entry in
    // labelValues.
    if (std::fabs(span) <= DBL_EPSILON) {
        labels.add(Label(startCoord, convertValueToTitle(maxValue)));
        return;
    }
    // Five lines give a step of 0.25, that is lines at 0, 0.25, 0.5, 0.75 and 1.
    if (lineCount >= 2) {
        updateLineCountMode(0.0, 1.0 / (lineCount - 1), true);
        return;
    }
    if (isLabelsLinear) {
        updateLinearPositions();
        return;
    }
    addMainLabels();
    // Percentages are turned into steps at each update because the range may have changed: 10% of
    // -60..0 is 6. A falling range gives a negative step, whose sign addOtherLabels drops.
    for (CRulerSteppingItem& item : steppingItems)
        for (int part = 0; part < 3; ++part)
            if (item.isPercent[part]) item.step[part] = item.fraction[part] * (maxValue - minValue);
    const int count = steppingItems.getCount();
    if (count == 0) return;
    int chosen = count - 1;
    const double cMax = coord(maxValue);
    // The first item whose label step is wide enough at the maximum's end wins, so the order of
    // the items matters, and the last one is the fallback. On a linear scale of 0..100 over 200
    // pixels, with a minimum distance of 15, a step of 5 gives 10 pixels and fails, while 10 gives
    // 20 and is taken.
    for (int i = 0; i < count; ++i)
        if (std::fabs(cMax - coord(maxValue - steppingItems[i].step[1])) > minStepDistance) {
            chosen = i;
            break;
        }
    // The labels before m are the main ones. processIntegerLabels keeps them in front, so m is
    // still the right boundary for the mirroring below.
    const int m = labelValues.getCount();
    // The major pass has to come first: the two others look up its ticks and labels to avoid them.
    addOtherLabels(true, 0.0, vertical, chosen);
    addOtherLabels(false, 0.0, vertical, chosen);
    addOtherLabels(false, 1.0, vertical, chosen);
    // Duplicate texts are removed before the mirroring, because a mirrored label repeats its text
    // on purpose and would be dropped as a duplicate.
    if (!labelFormat.doPatternMatch("*.*") || labelFormat.doPatternMatch("*.0f")) processIntegerLabels(m);
    if (isWaveform) {
        const int last = labels.getCount();
        for (int i = m; i < last; ++i) {
            // With start 0 and end 200, a label at 30 is repeated at 170.
            const Label mirrored(endCoord - labels[i].first + startCoord, labels[i].second);
            labels.add(mirrored);
        }
    }
}

void CRulerCalc::addMainLabels() {
    const int level = isLog ? 1 : 3;
    addTick(level, startCoord, false);
    addLabel(startCoord, maxValue);
    if (isWaveform) {
        addTick(level, endCoord, false);
        addLabel(endCoord, maxValue);
    }
    addTick(level, startCoord + span, false);
    addLabel(startCoord + span, minValue);
    if (isLog || !zeroInRange()) return;
    const double c0 = coord(0.0);
    addTick(3, origin + c0, false);
    const double half = labelSize * 0.5;
    // Zero gets its tick in any case, but its text only when it is more than half a label away
    // from both ends.
    if (std::fabs(coord(minValue) - c0) > half && std::fabs(coord(maxValue) - c0) > half) addLabel(origin + c0, 0.0);
    if (isWaveform) addTick(3, endCoord - origin + startCoord - c0, false);
}

void CRulerCalc::addOtherLabels(bool majorPass, double minorSwitch, bool vertical, int itemIndex) {
    CRulerSteppingItem const& item = steppingItems[itemIndex];
    const double L = labelSize;
    const double cMin = coord(minValue);
    const double cMax = coord(maxValue);
    // When zero is outside the range its coordinate is put far away, so that the distance tests
    // against it pass without a special case.
    const double c0 = zeroInRange() ? coord(0.0) : -1e20;
    const bool descending = minValue > maxValue;
    const double lo = std::min(minValue, maxValue);
    const double hi = std::max(minValue, maxValue);
    // The candidates go from the maximum towards the minimum: a step written negative, or a
    // percentage of a falling range, would take them away from it for ever.
    double step = std::fabs(majorPass ? item.step[2] : minorSwitch != 0.0 ? item.step[0] : item.step[1]);
    if (descending) step = -step;
    // Coordinates lie between 0 and the absolute span, so twice the span is a stand-off that does
    // not hold back the first tick or label on an axis longer than the distances tested.
    double lastTick = 2.0 * span;
    double lastLabel = 2.0 * span;

    auto process = [&](double v) {
        // The ends and zero belong to addMainLabels and are not repeated here.
        if (isNear(v, minValue) || isNear(v, maxValue) || std::fabs(v) <= DBL_EPSILON || v < lo || v > hi) return;
        const double c = coord(v);
        const double at = origin + c;
        if (std::fabs(lastTick - c) > 2.0 && std::fabs(c0 - c) > 3.0 && std::fabs(cMin - c) > 3.0 &&
            std::fabs(cMax - c) > 3.0) {
            const int level = isLog ? 1 : majorPass ? 2 : minorSwitch != 0.0 ? 0 : 1;
            bool blocked = vertical && at > startCoord + span;
            if (!majorPass && !blocked) {
                // A major tick at 50 blocks positions above 49 and below 53. The stretch is not
                // centred on the tick, and idleUntil must use the same bounds. On a logarithmic
                // scale there are no level 2 ticks, so nothing is blocked here.
                auto major = hairlines.find(2);
                if (major != hairlines.end())
                    for (CHairlineItem const& t : major->value)
                        if (std::fabs(t.coord - at + 1.0) < 2.0) blocked = true;
            }
            if (!blocked) {
                lastTick = c;
                addTick(level, at, minorSwitch != 0.0);
                if (isWaveform) addTick(level, endCoord - origin + startCoord - c, minorSwitch != 0.0);
            }
        }
        if (minorSwitch != 0.0) return;
        // A label does not depend on its tick: it may be added where the tick was refused, and the
        // other way round.
        if (std::fabs(lastLabel - c) <= L || std::fabs(cMin - c) <= L || std::fabs(cMax - c) <= L ||
            std::fabs(c0 - c) <= L)
            return;
        if (!majorPass)
            for (Label const& label : labels)
                if (std::fabs(label.first - at) < L) return;
        lastLabel = c;
        addLabel(at, v);
    };

    // Where the pass can make nothing more before it reaches the coordinate returned,
    // going from c: each candidate there is refused by the rules above.
    auto idleUntil = [&](double c, double dir) {
        // These zones restate the distance rules of process in coordinates relative to origin.
        // Changing a distance in one place without the other would make long passes skip
        // candidates that count.
        std::vector<Zone> ticks = {{lastTick - 2.0, lastTick + 2.0, false},
                                   {c0 - 3.0, c0 + 3.0, false},
                                   {cMin - 3.0, cMin + 3.0, false},
                                   {cMax - 3.0, cMax + 3.0, false}};
        if (vertical) ticks.push_back({startCoord + span - origin, HUGE_VAL, true});
        if (!majorPass)
            if (auto major = hairlines.find(2); major != hairlines.end())
                for (CHairlineItem const& t : major->value)
                    ticks.push_back({t.coord - 1.0 - origin, t.coord + 3.0 - origin, true});
        const double tickFree = firstFree(c, dir, ticks);
        if (minorSwitch != 0.0) return tickFree;
        std::vector<Zone> marks = {{lastLabel - L, lastLabel + L, false},
                                   {cMin - L, cMin + L, false},
                                   {cMax - L, cMax + L, false},
                                   {c0 - L, c0 + L, false}};
        if (!majorPass)
            for (Label const& label : labels)
                marks.push_back({label.first - origin - L, label.first - origin + L, true});
        const double labelFree = firstFree(c, dir, marks);
        return dir > 0 ? std::min(tickFree, labelFree) : std::max(tickFree, labelFree);
    };

    if (!isLog) {
        // A step of 0 never advances the candidates, nor does one too small to change them.
        if (!std::isfinite(step) || step == 0.0) return;
        // Candidates are multiples of the step, starting above the maximum. For a maximum of 10
        // and a step of 3, r is 3 and v starts at 15; 12 is passed over as too large, and 9 is the
        // first one processed.
        const double r = std::round(maxValue / step);
        double v = (r + 1.0) * step + step;
        // The candidates go from the maximum's coordinate towards the minimum's.
        const double dir = cMin > cMax ? 1.0 : -1.0;
        const bool isLong = std::fabs((maxValue - minValue) / step) > MaxWalkedCandidates;
        auto isPast = [&](double w) { return isNear(w, minValue) || (descending ? w > minValue : w < minValue); };
        for (;;) {
            if (isPast(v)) return;
            const double next = v - step;
            if (next == v || !std::isfinite(next)) return;
            v = next;
            if (descending ? v < maxValue : v > maxValue) continue;
            process(v);
            if (!isLong) continue;
            // Far more candidates than pixels would take unbounded time: go straight to the
            // last candidate before the next place where one can count, as the walk would.
            const double free = idleUntil(coord(v), dir);
            if ((free - cMin) * dir >= 0.0) return;
            // True when n more steps still end short of the free place and within the range, so
            // that none of the candidates up to there can count.
            auto isIdle = [&](uint64_t n, double& w) {
                w = v;
                return walkCandidates(w, step, n) && !isPast(w) && (free - coord(w)) * dir > 0.0;
            };
            uint64_t idle = 0, busy = 1;
            double w = v, landing = v;
            // Doubles the stride until it is too long, then bisects between the last good and the
            // first bad count. If the 13th candidate is the first that counts, 1, 2, 4 and 8 pass
            // and 16 fails; then 12 passes, 14 and 13 fail, and v lands on the 12th. The outer
            // loop takes the 13th itself.
            while (busy < (uint64_t(1) << 62) && isIdle(busy, w)) {
                idle = busy;
                landing = w;
                busy *= 2;
            }
            while (busy - idle > 1) {
                const uint64_t mid = idle + (busy - idle) / 2;
                if (isIdle(mid, w)) {
                    idle = mid;
                    landing = w;
                } else {
                    busy = mid;
                }
            }
            v = landing;
        }
    }
    // The logarithmic scale ignores the stepping item's steps: it runs from 1,000,000 down to
    // 10,000 in steps of 10,000, then 9,000, 8,000 and so on, nine per decade, down to 1.
    double k = 100.0;
    double d = 10000.0;
    double previous = NAN;
    bool crossed = false;
    while (d >= 0.9) {
        const double candidate = k * d;
        bool advance = true;
        // At the first candidate below the maximum, process gets the maximum, which it refuses. A
        // candidate farther than L from the maximum is kept and processed in the next turn; a
        // nearer one is passed over, tick included. The initial NAN makes this test false in the
        // first turn.
        if (!crossed && previous > maxValue && candidate < maxValue) {
            crossed = true;
            advance = std::fabs(cMax - coord(candidate)) <= L;
            process(maxValue);
        } else {
            process(candidate);
        }
        previous = candidate;
        if (advance && --k == 0.0) {
            k = 9.0;
            d /= 10.0;
        }
    }
}

void CRulerCalc::processIntegerLabels(int firstOther) {
    CStructArray<Label, 32> kept;
    for (int i = 0; i < firstOther && i < labels.getCount(); ++i)
        kept.add(labels[i]);
    for (int i = firstOther; i < labels.getCount(); ++i) {
        // A copy, because the loop below clears the text of this very label while still comparing
        // with it. An empty text marks a label already dealt with.
        const CString text = labels[i].second;
        if (text.isEmpty()) continue;
        bool isMain = false;
        for (int j = 0; j < firstOther; ++j)
            isMain = isMain || labels[j].second == text;
        if (isMain) continue;
        const double number = text.getDouble(-999.0);
        int best = i;
        double bestDistance = 999.0;
        // Of the labels with the same text, the one whose value is nearest to the number shown
        // stays: if 2.6, 3.0 and 3.4 all read "3", the label at 3.0 is kept.
        for (int j = 0; j < labels.getCount() && j < labelValues.getCount(); ++j)
            if (labels[j].second == text && std::fabs(labelValues[j] - number) < bestDistance) {
                best = j;
                bestDistance = std::fabs(labelValues[j] - number);
            }
        kept.add(labels[best]);
        for (Label& label : labels)
            if (label.second == text) label.second.clear();
    }
    labels = kept;
}

void CRulerCalc::updateLineCountMode(double first, double step, bool topLevel, int depth) {
    // Deeper levels only add lines inside the visible range; once lines would come
    // closer than a fraction of a pixel, none of them can help any more.
    if (!topLevel && (depth > MaxLineCountDepth || !(step * std::fabs(span) >= MinLineCountSpacing))) return;
    CParamBridge* bridge = lineCountParam ? lineCountParam->getBridge() : nullptr;
    const int element = bridge && lineCountParam->getElementSize() == 2 ? 1 : 0;
    CStructArray<Label, 32> entries;
    // The limit slightly above 1 lets the last line through when the sum of the steps was rounded
    // upwards. p = 0 is the minimum's end of the axis.
    for (double p = first; p < 1.0001; p += step) {
        const double x = (1.0 - p) * span + startCoord;
        if (x < visibleFrom - 0.1 || x > visibleTo + 0.1) continue;
        entries.add(Label(x, bridge ? bridge->convertAutomationToStringValue(p, element, -1) : CString()));
        // A level that would exceed lineCount is dropped as a whole, since its entries are not yet
        // in labels; a partly filled level would look uneven.
        if (labels.getCount() + entries.getCount() > lineCount) return;
    }
    for (Label const& entry : entries) {
        labels.add(entry);
        addTick(topLevel ? 1 : 0, entry.first, false);
    }
    if (labels.getCount() >= lineCount) return;
    // The next level holds the midpoints. After a step of 0.25 from 0 come 0.125, 0.375 and so on,
    // then a start of 0.0625 with a step of 0.125.
    if (topLevel)
        updateLineCountMode(step / 2.0, step, false, depth + 1);
    else
        updateLineCountMode(first / 2.0, step / 2.0, false, depth + 1);
}

// Needs a titles list and makes no ticks. Unlike the other ways it puts the minimum at startCoord:
// three titles over a span of 200 stand at 0, 100 and 200 from it, and a single title stands in
// the middle.
void CRulerCalc::updateLinearPositions() {
    CStringList const* list = titleList();
    if (!list) return;
    const int n = list->getCount();
    for (int i = 0; i < n; ++i) {
        const double t = n == 1 ? 0.0 : (double)i / (n - 1);
        const double position = n == 1 ? 0.5 : t;
        labels.add(Label(startCoord + span * position, convertValueToTitle(minValue + t * (maxValue - minValue))));
    }
}

double CRulerCalc::convertStringToPercents(CString const& text) {
    // Cuts off the last character without looking at it, so the caller must have checked for the
    // percent sign.
    return text.substr(0, text.getLength() - 1).getDouble(0.0) / 100.0;
}

bool CRulerCalc::parseRulerStepping(CString const& text, CArray<CRulerSteppingItem, 32>& items) {
    items.clear();
    CStringList words;
    text.split(words, ' ', true, true);
    for (CString const& word : words) {
        CStringList parts;
        word.split(parts, '/', true, true);
        // "1/5" becomes 1/1/5: the minor step equals the label step.
        if (parts.getCount() == 2) {
            const CString minor = parts[0];
            parts.insert(0) = minor;
        }
        if (parts.getCount() != 3) {
            items.clear();
            return false;
        }
        CRulerSteppingItem& item = items.add();
        for (int k = 0; k < 3; ++k) {
            item.isPercent[k] = parts[k].doPatternMatch("*%");
            if (item.isPercent[k])
                item.fraction[k] = convertStringToPercents(parts[k]);
            else
                item.step[k] = parts[k].getDouble(0.0);
        }
    }
    return true;
}

} // namespace zek
