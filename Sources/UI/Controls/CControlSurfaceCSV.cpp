// CSV import and export of the control surface's current layer: the file
// dialogs, and the two layouts of "csv-table-format" (1: x and y of an xy
// parameter, or each slider's frequency and gain on a slider layer; 2: x, y,
// bandwidth, dynamics and filter mode).
#include "CControlSurfaceEvents.h"

#include <algorithm>
#include <cmath>

#include "CCSVTable.h"
#include "CErrorCode.h"
#include "CFileDialog.h"
#include "CFileWriter.h"
#include "CMinMax.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "CValueConverter.h"
#include "ControlSurfaceNames.h"
#include "UIParamNames.h"

#define SourcePath "UI/Controls/CControlSurfaceCSV"

namespace zek {

namespace {

constexpr char CSVExtension[] = "csv";
constexpr char CSVDescription[] = "Comma-separated values file";
constexpr char DefaultFilterMode[] = "Peaking";
// Frequencies outside 20 Hz ... 20 kHz, with a margin, are no points.
constexpr double LowestX = 19.99;
constexpr double HighestX = 20000.01;
constexpr double RangeLow = 20.0;
constexpr double RangeHigh = 20000.0;
constexpr double SameX = 0.01;
// Text mode of the converters that gives plain numbers without units.
constexpr int PlainNumberMode = 3;
constexpr int ExportDecimals = 4;
// How far a slider file's frequency may lie from its slider's, relatively.
constexpr double SliderXTolerance = 0.01;

bool isNumber(CString const& text, double& value) {
    bool ok = false;
    value = text.getDouble(0.0, &ok);
    return ok && std::isfinite(value);
}

bool isInRange(double x) {
    return x > LowestX && x < HighestX;
}

void logDropped(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

// A number through the parameter's converters to an automation value.
double numberToAutomation(CUIParam* param, double value, int component) {
    CParamBridge* bridge = param->getBridge();
    if (!bridge) return value;
    const double real = bridge->convertStringToRealValue(CString::ftos(value, ExportDecimals), component);
    return bridge->convertRealToAutomationValue(real, component);
}

// Where a slider stands: its x parameter, else its place on the x range.
double sliderX(CControlSurfaceStructs::CCSLayerStruct& layer, int i) {
    if (layer.paramX) return layer.paramX->getRealValue(i, -1)[0];
    CMinMax const& range = *layer.minMaxX.get();
    return CValueConverter::convertAutomationToReal(layer.getPoint(i).posX, range.getMinValue(), range.getMaxValue(),
                                                    range.isLog(), range.getScalePower());
}

double textToAutomation(CUIParam* param, CString const& text, int component) {
    CParamBridge* bridge = param->getBridge();
    if (!bridge) return text.getDouble(0.0);
    return bridge->convertRealToAutomationValue(bridge->convertStringToRealValue(text, component), component);
}

// A line with ";" between its cells and "," in them was written where the comma is the decimal
// mark: "20;-3,75" would read as the cells 20, -3 and 75, and load -3 dB in silence.
CString mixedLineRefusal(CCSVTable const& table) {
    constexpr int Shown = 40;
    CString text = table.mixedLineText;
    if (text.getLength() > Shown) text = text.substr(0, Shown) + "...";
    return CString("Line ") + CString::itos(table.mixedLine) + " (\"" + text +
           "\") has \";\" between its cells and \",\" within them, a comma as the decimal mark; a curve file "
           "has a point as its decimal mark.";
}

} // namespace

// --- Dialogs ---

long CControlSurfaceEvents::openCSVDialog(int mode, char const* resultEvent) {
    // Curve files have no remembered folder: the dialogs open where a request without one does.
    CFileDialog::CCreateDialogParams request;
    request.mode = mode;
    request.fileTypes[CString(CSVExtension)] = CString(CSVDescription);
    request.resultEvent = resultEvent;
    if (long err = FileDialog.createDialog(this, request)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlSurfaceEvents::onCSVLoad() {
    return openCSVDialog(0, names::EventOnCSVLoad);
}

long CControlSurfaceEvents::onCSVSave() {
    return openCSVDialog(1, names::EventOnCSVSave);
}

long CControlSurfaceEvents::onCSVMenu(CAttributeMap& args) {
    if (!args.findNode(CString(names::ArgIndex))) return 0;
    switch (intArg(args, names::ArgIndex)) {
    case 0:
        return onCSVLoad();
    case 1:
        return onCSVSave();
    default:
        return 0;
    }
}

// --- Export ---

long CControlSurfaceEvents::onPerformCSVSave(CAttributeMap& args) {
    const int layout = getIntAttribute(CString(names::AttrCSVTableFormat));
    if ((layout != 1 && layout != 2) || currentLayer < 0 || currentLayer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[currentLayer];
    if (!l.minMaxX.get() || !l.minMaxY.get()) return 0;
    CCSVTable table;
    bool hasCells = false;
    CString text;
    for (int i = 0; i < l.pointCount; ++i) {
        const int row = table.addRow();
        if (layout == 1 && l.paramXY) {
            for (int sub = 0; sub < 2; ++sub) {
                l.paramXY->getStringValue(i, text, PlainNumberMode, -1, sub);
                table.addValue(row, sub, text);
            }
            hasCells = true;
            continue;
        }
        if (layout == 1) {
            // Sliders without an xy parameter: x where the point stands on the x
            // range (or its x parameter), y from the y parameter.
            if (!l.paramY) continue;
            table.addValue(row, 0, CString::ftos(sliderX(l, i), ExportDecimals));
            l.paramY->getStringValue(i, text, PlainNumberMode, -1, 0);
            table.addValue(row, 1, text);
            hasCells = true;
            continue;
        }
        CUIParam* columns[] = {l.paramX, l.paramY, l.paramBW, l.paramDyn, l.paramFilterMode};
        for (int k = 0; k < 5; ++k)
            if (columns[k]) {
                columns[k]->getStringValue(i, text, PlainNumberMode, -1, 0);
                table.addValue(row, k, text);
                hasCells = true;
            }
    }
    table.sortBy(0, true);
    // A file without a value would replace the user's file with nothing.
    long err = hasCells ? 0
                        : ZEK_ERROR(0, SourcePath, getFullName(),
                                    "@zekstr_CControlSurfaceCSV_save_NoValues No point values to write.");
    if (!err) {
        const CString file = stringArg(args, names::ArgDialogPath) + stringArg(args, names::ArgDialogFilename);
        const CString::ByteBuffer utf8 = table.getAsString().convertToUTF8();
        CFileWriter writer;
        err = writer.open(file, false);
        if (!err) err = writer.write(utf8.data, utf8.capacity - 1);
    }
    if (!err) return 0;
    logDropped(err);
    if (long cmdErr = runCommand(CString(names::EventErrorCSVSave), nullptr))
        return ZEK_PASS_ERROR(cmdErr, SourcePath, getFullName());
    return 0;
}

// --- Import ---

bool CControlSurfaceEvents::readCSVPoints(CCSVTable& table, int layout, CStructArray<CPointData, 32>& points) {
    bool hasLow = false, hasHigh = false, hasRow = false;
    double x = 0.0, y = 0.0;
    for (int r = 0; r < table.getRowCount(); ++r) {
        if (!isNumber(table.getValue(r, 0), x) || !isInRange(x)) continue;
        hasLow = hasLow || std::fabs(x - RangeLow) <= SameX;
        hasHigh = hasHigh || std::fabs(x - RangeHigh) <= SameX;
        hasRow = hasRow || table.rows[r].getCount() >= (layout == 1 ? 2 : 3);
    }
    // The ends of the range are added below; a file needs a row of its own.
    if (!hasRow) return false;
    if (layout == 1) {
        for (double end : {RangeLow, RangeHigh}) {
            if (end == RangeLow ? hasLow : hasHigh) continue;
            const int row = table.addRow();
            table.addValue(row, 0, CString(end == RangeLow ? "20.0" : "20000.0"));
            table.addValue(row, 1, CString("0.0"));
        }
    }
    table.sortBy(0, true);
    double defaultDyn = 0.0;
    CUIParam* dyn = layers[currentLayer].paramDyn;
    if (layout == 2 && dyn) defaultDyn = dyn->getDefStringValue(0, 0, -1).getDouble(0.0);
    for (int r = 0; r < table.getRowCount(); ++r) {
        CCSVTable::Row const& row = table.rows[r];
        if (row.getCount() < 2 || !isNumber(row[0], x) || !isInRange(x)) continue;
        if (layout == 1) {
            for (int k = points.getCount() - 1; k >= 0; --k)
                if (std::fabs(points[k].x - x) <= SameX) points.erase(k);
            CPointData& p = points.add();
            p.x = x;
            p.yText = row[1];
            continue;
        }
        double bw = 0.0;
        if (row.getCount() < 3 || !isNumber(row[1], y) || !isNumber(row[2], bw)) continue;
        CPointData& p = points.add();
        p.x = x;
        p.y = y;
        p.bandwidth = bw;
        if (row.getCount() >= 4) {
            if (!isNumber(row[3], p.dynamics)) p.dynamics = 0.0;
        } else {
            p.dynamics = defaultDyn;
        }
        p.filterMode = row.getCount() >= 5 ? row[4] : CString(DefaultFilterMode);
    }
    return !points.isEmpty();
}

long CControlSurfaceEvents::writeCSVPoints(int layout, CStructArray<CPointData, 32> const& points) {
    CCSLayerStruct& layer = layers[currentLayer];
    CUIParam* written[5] = {};
    int writtenCount = 0;
    if (layout == 1) {
        if (layer.paramXY) written[writtenCount++] = layer.paramXY;
    } else {
        for (CUIParam* p : {layer.paramX, layer.paramY, layer.paramBW, layer.paramDyn, layer.paramFilterMode})
            if (p) written[writtenCount++] = p;
    }
    // A file may hold more rows than the layer has room for.
    int count = points.getCount();
    int current = 0, maxCount = 0;
    // A count parameter says how many of the values are in use: the values keep
    // the room they have. Without one the values are the points.
    const bool isCounted = layer.paramCount != nullptr;
    // A count kept in an attribute has no range of its own: the values' room is
    // the limit then.
    bool isRanged = false;
    if (!isCounted || layer.paramCount->getBridge()) {
        // A layer without any count has no range either.
        const long err = getPointCount(currentLayer, current, maxCount, -1);
        isRanged = !err;
        freeErrorCode(err);
    }
    if (isRanged)
        count = std::min(count, maxCount);
    else
        for (int k = 0; k < writtenCount; ++k)
            if (written[k]->getBridge()) count = std::min(count, written[k]->getElementCount(-1));
    if (count < points.getCount()) {
        CString line("CSV import keeps the first ");
        line += CString::itos(count);
        line += " points of ";
        line += CString::itos(points.getCount());
        writeToLogNamed(line);
    }

    for (int k = 0; k < writtenCount; ++k) groupUndo.registerParamChange(written[k]);
    // The count belongs to the same undo step as the values.
    if (layer.paramCount) {
        groupUndo.registerParamChange(layer.paramCount);
        layer.paramCount->setRealValue(0, CSubDouble(count), -1);
    }
    CInitArray<CSubDouble, 32> values;
    for (int k = 0; k < writtenCount; ++k) {
        CUIParam* param = written[k];
        values.clear();
        for (int i = 0; i < count; ++i) {
            CPointData const& p = points[i];
            CSubDouble& v = values.add();
            if (param == layer.paramXY) {
                v = CSubDouble(numberToAutomation(param, p.x, 0));
                v[1] = textToAutomation(param, p.yText, 1);
            } else if (param == layer.paramX) {
                v = CSubDouble(numberToAutomation(param, p.x, 0));
            } else if (param == layer.paramY) {
                v = CSubDouble(numberToAutomation(param, p.y, 0));
            } else if (param == layer.paramBW) {
                v = CSubDouble(numberToAutomation(param, p.bandwidth, 0));
            } else if (param == layer.paramDyn) {
                v = CSubDouble(numberToAutomation(param, p.dynamics, 0));
            } else {
                v = CSubDouble(textToAutomation(param, p.filterMode, 0));
            }
        }
        if (count > 0) param->setAutomationValues(0, count, &values[0], !isCounted, -1);
    }
    groupUndo.submit(CString(names::UndoCSVFileLoad), true);
    return 0;
}

// Sliders stand at fixed frequencies, and their count is shared by every group:
// a file is taken only when its rows are the sliders' frequencies, one each
// and within 1 %, with numeric gains. Any other file would put gains on other
// frequencies. Rows without a numeric frequency (a heading) are passed over.
CString CControlSurfaceEvents::readCSVSliderGains(CCSVTable& table, CStructArray<CPointData, 32>& points) {
    CCSLayerStruct& layer = layers[currentLayer];
    if (!layer.paramY || !layer.paramY->getBridge() || !layer.minMaxX.get() || layer.pointCount < 1)
        return CString("The curve has no bands to load.");
    auto hertz = [](double frequency) { return CString::ftos(frequency, 1) + " Hz"; };
    table.sortBy(0, true);
    double x = 0.0, y = 0.0;
    int rows = 0;
    for (int r = 0; r < table.getRowCount(); ++r)
        rows += isNumber(table.getValue(r, 0), x) ? 1 : 0;
    auto count = [](int n, char const* noun) { return CString::itos(n) + " " + noun + (n == 1 ? "" : "s"); };
    if (rows != layer.pointCount)
        return CString("The file has ") + count(rows, "band row") + "; the curve has " + count(layer.pointCount, "band") +
               ", one row each.";
    for (int r = 0; r < table.getRowCount(); ++r) {
        if (!isNumber(table.getValue(r, 0), x)) continue;
        const int i = points.getCount();
        const double bandX = sliderX(layer, i);
        if (!(std::fabs(x - bandX) <= SliderXTolerance * std::fabs(bandX)))
            return CString("The row at ") + hertz(x) + " is not on the band grid: band " + CString::itos(i + 1) +
                   " is at " + hertz(bandX) + ".";
        if (!isNumber(table.getValue(r, 1), y))
            return CString("The gain of the row at ") + hertz(x) + " is not a number: \"" + table.getValue(r, 1) +
                   "\".";
        CPointData& p = points.add();
        p.x = x;
        p.y = y;
    }
    return CString();
}

void CControlSurfaceEvents::writeCSVSliderGains(CStructArray<CPointData, 32> const& points) {
    CUIParam* gains = layers[currentLayer].paramY;
    CInitArray<CSubDouble, 32> values;
    for (CPointData const& p : points)
        values.add() = CSubDouble(numberToAutomation(gains, p.y, 0));
    groupUndo.registerParamChange(gains);
    gains->setAutomationValues(0, values.getCount(), &values[0], false, -1);
    groupUndo.submit(CString(names::UndoCSVFileLoad), true);
}

long CControlSurfaceEvents::onPerformCSVLoad(CAttributeMap& args) {
    const int layout = getIntAttribute(CString(names::AttrCSVTableFormat));
    if ((layout != 1 && layout != 2) || currentLayer < 0 || currentLayer >= layers.getCount()) return 0;
    const CString file = stringArg(args, names::ArgDialogPath) + stringArg(args, names::ArgDialogFilename);
    const bool isSliders = layout == 1 && !layers[currentLayer].paramXY;
    CCSVTable table;
    CStructArray<CPointData, 32> points;
    // A file that cannot be read, or does not fit the layer, leaves the curve as it is. The
    // load error tells which: without a reason its window says the file could not be read.
    CString refusal;
    const bool isRead = table.loadFromFile(file, &refusal);
    if (isRead && table.mixedLine > 0)
        refusal = mixedLineRefusal(table);
    else if (isRead && isSliders)
        refusal = readCSVSliderGains(table, points);
    else if (isRead && !readCSVPoints(table, layout, points))
        refusal = "The file holds no point between 20 Hz and 20 kHz.";
    if (!isRead || !refusal.isEmpty()) {
        CAttributeMap reason;
        if (!refusal.isEmpty()) reason[CString(names::ArgTitleMessage)].assignLiteral(refusal);
        if (long err = runCommand(CString(names::EventErrorCSVLoad), refusal.isEmpty() ? nullptr : &reason))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    if (long err = onDisableFreeformDrawing()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (isSliders) {
        writeCSVSliderGains(points);
        return 0;
    }
    if (long err = writeCSVPoints(layout, points)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
