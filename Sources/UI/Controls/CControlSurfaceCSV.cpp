// CSV import and export of the control surface's current layer: the file
// dialogs, and the two layouts of "csv-table-format" (1: x and y of an xy
// parameter; 2: x, y, bandwidth, dynamics and filter mode).
#include "CControlSurfaceEvents.h"

#include <cmath>

#include "CCSVTable.h"
#include "CErrorCode.h"
#include "CFileDialog.h"
#include "CFileWriter.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "UIParamNames.h"

// Location text that ZEK_PASS_ERROR adds to an error code on its way up from this file.
#define SourcePath "UI/Controls/CControlSurfaceCSV"

namespace zek {

namespace {

// Serves as the key of the dialog's file type map, with the description as its value, so it is
// written without a dot.
constexpr char CSVExtension[] = "csv";
constexpr char CSVDescription[] = "Comma-separated values file";
// Taken for a layout 2 row with fewer than five columns.
constexpr char DefaultFilterMode[] = "Peaking";
// Frequencies outside 20 Hz ... 20 kHz, with a margin, are no points.
constexpr double LowestX = 19.99;
constexpr double HighestX = 20000.01;
// The two ends that a layout 1 import fills in when the table lacks them.
constexpr double RangeLow = 20.0;
constexpr double RangeHigh = 20000.0;
constexpr double SameX = 0.01;
// Text mode of the converters that gives plain numbers without units.
constexpr int PlainNumberMode = 3;
// Used on import, in spite of its name: numberToAutomation formats a number with it before the
// converter reads the text back.
constexpr int ExportDecimals = 4;

// value is overwritten even when the text is no number, so callers test the result before they use
// it.
bool isNumber(CString const& text, double& value) {
    bool ok = false;
    value = text.getDouble(0.0, &ok);
    return ok;
}

// Both bounds are exclusive: 19.995 passes, 19.99 does not. A NaN fails the comparisons and is
// dropped too.
bool isInRange(double x) {
    return x > LowestX && x < HighestX;
}

// Takes over the error code: it is printed and then freed, so the caller must not pass it on
// afterwards. Zero is accepted and does nothing.
void logDropped(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

// A number through the parameter's converters to an automation value.
double numberToAutomation(CUIParam* param, double value, int component) {
    CParamBridge* bridge = param->getBridge();
    // Without a bridge there are no converters, and the number is used as it stands.
    if (!bridge) return value;
    // The converter only takes text here, hence the detour: number to text, text to real value,
    // real value to automation value.
    const double real = bridge->convertStringToRealValue(CString::ftos(value, ExportDecimals), component);
    return bridge->convertRealToAutomationValue(real, component);
}

// The same path for a cell that is kept as text, such as a filter mode or the y of layout 1.
// Without a bridge the text is read as a plain number.
double textToAutomation(CUIParam* param, CString const& text, int component) {
    CParamBridge* bridge = param->getBridge();
    if (!bridge) return text.getDouble(0.0);
    return bridge->convertRealToAutomationValue(bridge->convertStringToRealValue(text, component), component);
}

} // namespace

// --- Dialogs ---

long CControlSurfaceEvents::openCSVDialog(int mode, char const* resultEvent) {
    // Curve files have no remembered folder: the dialogs open where a request without one does.
    CFileDialog::CCreateDialogParams request;
    // The callers pass 0 to load and 1 to save.
    request.mode = mode;
    request.fileTypes[CString(CSVExtension)] = CString(CSVDescription);
    // Opening the dialog reads and writes no curve data. The file work is done in onPerformCSVLoad
    // and onPerformCSVSave, which take the chosen path from their arguments.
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

// --- Export ---

long CControlSurfaceEvents::onPerformCSVSave(CAttributeMap& args) {
    const int layout = getIntAttribute(CString(names::AttrCSVTableFormat));
    // Any other layout value, or a current layer outside the list, ends the export quietly before
    // the layer is indexed.
    if ((layout != 1 && layout != 2) || currentLayer < 0 || currentLayer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[currentLayer];
    // A layer lacking its x or y range exports nothing, and no file is opened.
    if (!l.minMaxX.get() || !l.minMaxY.get()) return 0;
    CCSVTable table;
    CString text;
    for (int i = 0; i < l.pointCount; ++i) {
        // The row exists before the parameters are looked at, so a missing parameter leaves cells
        // out but never changes the number of rows.
        const int row = table.addRow();
        if (layout == 1) {
            if (!l.paramXY) continue;
            for (int sub = 0; sub < 2; ++sub) {
                // Component 0 is x and component 1 is y, so both the component and the column
                // number come from sub.
                l.paramXY->getStringValue(i, text, PlainNumberMode, -1, sub);
                table.addValue(row, sub, text);
            }
            continue;
        }
        // This order is the file format: readCSVPoints reads the same columns back as row[0] to
        // row[4]. A null parameter is skipped, but k still counts it, so later columns keep their
        // numbers.
        CUIParam* columns[] = {l.paramX, l.paramY, l.paramBW, l.paramDyn, l.paramFilterMode};
        for (int k = 0; k < 5; ++k)
            if (columns[k]) {
                columns[k]->getStringValue(i, text, PlainNumberMode, -1, 0);
                table.addValue(row, k, text);
            }
    }
    // Rows are ordered by x, so a row number in the file is not the point's index in the layer.
    table.sortBy(0, true);
    // Path and name are joined without a separator, so the path argument has to end with one.
    const CString file = stringArg(args, names::ArgDialogPath) + stringArg(args, names::ArgDialogFilename);
    const CString::ByteBuffer utf8 = table.getAsString().convertToUTF8();
    CFileWriter writer;
    long err = writer.open(file, false);
    // The buffer's last byte is its terminator, and the -1 keeps it out of the file. A failed open
    // skips the write, and both failures share the handling below.
    if (!err) err = writer.write(utf8.data, utf8.capacity - 1);
    if (!err) return 0;
    // A failed save is logged and announced by an event instead of being returned. The caller sees
    // an error only if that event's command fails.
    logDropped(err);
    if (long cmdErr = runCommand(CString(names::EventErrorCSVSave), nullptr))
        return ZEK_PASS_ERROR(cmdErr, SourcePath, getFullName());
    return 0;
}

// --- Import ---

void CControlSurfaceEvents::readCSVPoints(CCSVTable& table, int layout,
                                          CStructArray<CPointData, 32>& points) {
    // A first pass notes whether the table already has points at the ends of the range. It runs
    // before rows are added, so only the file's own rows count.
    bool hasLow = false, hasHigh = false;
    double x = 0.0, y = 0.0;
    for (int r = 0; r < table.getRowCount(); ++r) {
        if (!isNumber(table.getValue(r, 0), x) || !isInRange(x)) continue;
        hasLow = hasLow || std::fabs(x - RangeLow) <= SameX;
        hasHigh = hasHigh || std::fabs(x - RangeHigh) <= SameX;
    }
    if (layout == 1) {
        for (double end : {RangeLow, RangeHigh}) {
            // Comparing doubles exactly works here because end is a copy of one of the two
            // constants.
            if (end == RangeLow ? hasLow : hasHigh) continue;
            const int row = table.addRow();
            // A file with points at 100 and 1000 only gets the rows 20.0 and 20000.0 with y 0.0,
            // so the curve has points at both ends.
            table.addValue(row, 0, CString(end == RangeLow ? "20.0" : "20000.0"));
            table.addValue(row, 1, CString("0.0"));
        }
    }
    // Sorting follows the additions, so the added end rows are put in order with the others.
    table.sortBy(0, true);
    double defaultDyn = 0.0;
    CUIParam* dyn = layers[currentLayer].paramDyn;
    // Stands in for the dynamics column where a layout 2 row has only three columns. It stays 0.0
    // without a dynamics parameter.
    if (layout == 2 && dyn) defaultDyn = dyn->getDefStringValue(0, 0, -1).getDouble(0.0);
    for (int r = 0; r < table.getRowCount(); ++r) {
        CCSVTable::Row const& row = table.rows[r];
        // This also drops a heading line, as its first cell is no number.
        if (row.getCount() < 2 || !isNumber(row[0], x) || !isInRange(x)) continue;
        if (layout == 1) {
            // The later row wins: 1000.0 followed by 1000.005 leaves only the second. Walking
            // backwards keeps the indices still to be visited valid after an erase. Layout 2 has
            // no such step, so bands may share a frequency.
            for (int k = points.getCount() - 1; k >= 0; --k)
                if (std::fabs(points[k].x - x) <= SameX) points.erase(k);
            CPointData& p = points.add();
            p.x = x;
            // Kept as text and not checked here, because writeCSVPoints hands it to the xy
            // parameter's own converter.
            p.yText = row[1];
            continue;
        }
        double bw = 0.0;
        // x, y and bandwidth are required in layout 2. A row without a readable number in each is
        // skipped whole.
        if (row.getCount() < 3 || !isNumber(row[1], y) || !isNumber(row[2], bw)) continue;
        CPointData& p = points.add();
        p.x = x;
        p.y = y;
        p.bandwidth = bw;
        if (row.getCount() >= 4) {
            // A cell that is there but unreadable gives 0.0, while a missing cell gives the
            // parameter's default.
            if (!isNumber(row[3], p.dynamics)) p.dynamics = 0.0;
        } else {
            p.dynamics = defaultDyn;
        }
        p.filterMode = row.getCount() >= 5 ? row[4] : CString(DefaultFilterMode);
    }
}

long CControlSurfaceEvents::writeCSVPoints(int layout, CStructArray<CPointData, 32> const& points) {
    CCSLayerStruct& layer = layers[currentLayer];
    // Only parameters the layer really has are collected, so the loops below need no null checks.
    CUIParam* written[5] = {};
    int writtenCount = 0;
    if (layout == 1) {
        if (layer.paramXY) written[writtenCount++] = layer.paramXY;
    } else {
        for (CUIParam* p : {layer.paramX, layer.paramY, layer.paramBW, layer.paramDyn, layer.paramFilterMode})
            if (p) written[writtenCount++] = p;
    }
    const int count = points.getCount();
    // Registration comes before the first write and the submit after the last, which makes all
    // columns one undo step.
    for (int k = 0; k < writtenCount; ++k) groupUndo.registerParamChange(written[k]);
    // The count is set before the values, so the points exist when they are written. An import
    // without usable rows sets it to 0.
    if (layer.paramCount) layer.paramCount->setRealValue(0, CSubDouble(count), -1);
    CInitArray<CSubDouble, 32> values;
    for (int k = 0; k < writtenCount; ++k) {
        CUIParam* param = written[k];
        values.clear();
        for (int i = 0; i < count; ++i) {
            CPointData const& p = points[i];
            CSubDouble& v = values.add();
            // A member that is null never matches, since written holds no nulls.
            if (param == layer.paramXY) {
                // One xy value carries both axes: component 0 is x, and component 1 is set from
                // the text on the next line.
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
                // Only the filter mode parameter is left for this branch, and its converter turns
                // a name such as "Peaking" into a value.
                v = CSubDouble(textToAutomation(param, p.filterMode, 0));
            }
        }
        // The whole column goes out in one call. With no points there is no values[0] to take the
        // address of.
        if (count > 0) param->setAutomationValues(0, count, &values[0], true, -1);
    }
    groupUndo.submit(CString(names::UndoCSVFileLoad));
    return 0;
}

long CControlSurfaceEvents::onPerformCSVLoad(CAttributeMap& args) {
    const int layout = getIntAttribute(CString(names::AttrCSVTableFormat));
    // readCSVPoints and writeCSVPoints index the current layer without a check of their own and
    // rely on this one.
    if ((layout != 1 && layout != 2) || currentLayer < 0 || currentLayer >= layers.getCount()) return 0;
    const CString file = stringArg(args, names::ArgDialogPath) + stringArg(args, names::ArgDialogFilename);
    CCSVTable table;
    // A file that cannot be read leaves the curve as it is.
    if (!table.loadFromFile(file)) {
        if (long err = runCommand(CString(names::EventErrorCSVLoad), nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    CStructArray<CPointData, 32> points;
    // The table is fully parsed before the surface is touched.
    readCSVPoints(table, layout, points);
    // Freeform drawing ends before the points are written. If that fails, the points stay
    // unchanged.
    if (long err = onDisableFreeformDrawing()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = writeCSVPoints(layout, points)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
