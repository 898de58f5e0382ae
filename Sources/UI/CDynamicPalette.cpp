/*
 * Keeps a theme's named colours with their computed data, and moves their parameters between the
 * colours, a scheme held in a UI parameter, a local cache and the value list of a colour editor.
 * init reads the cache first, so that colours fetching their data afterwards can reuse it;
 * initChilds then applies the scheme and computes what is still missing. Later a changed colour
 * reports to updateColorData, which writes the scheme back unless isLoading says a load is under
 * way. isChanged decides whether release rewrites the cache, and isNameRefused links a refused
 * scheme to the name that follows it.
 */
#include "CDynamicPalette.h"

#include <cstdio>
#include <cstring>

#include "CAppData.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CSystem.h"
#include "CTextWrapper.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "CWriteSeqBuffer.h"
#include "CoreNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"

#define SourcePath "UI/CDynamicPalette"

namespace zek {

namespace {

// Block size handed to the write buffers for the cache and for schemes.
constexpr int WriteBlockSize = 32768;
// The smallest cache entry: an empty name and a record without colours.
constexpr int MinCacheEntryBytes = 4 + 3 * 8 + 4 * 4 + 1;

// Ends the life of an error that is not passed on: the code is echoed first, because it may not be
// used after it is freed. 0 is accepted, so a call's result can be given directly.
void logAndFree(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

// One colour's parameters as a scheme stores them after the name: three doubles and three 32-bit
// tones, 36 bytes. read and write must keep the same order. Their errors go up unwrapped, and the
// palette's methods add the context.
struct SchemeRecord {
    double brightness = 0.0, contrast = 0.0, opacity = 0.0;
    int tone = -1, tone2 = -1, tone3 = -1;

    long read(CInputStream& in) {
        if (long err = in.readDouble(brightness)) return err;
        if (long err = in.readDouble(contrast)) return err;
        if (long err = in.readDouble(opacity)) return err;
        if (long err = in.readInt32(tone)) return err;
        if (long err = in.readInt32(tone2)) return err;
        return in.readInt32(tone3);
    }
    long write(COutputStream& out) const {
        if (long err = out.write(&brightness, 8)) return err;
        if (long err = out.write(&contrast, 8)) return err;
        if (long err = out.write(&opacity, 8)) return err;
        if (long err = out.write(&tone, 4)) return err;
        if (long err = out.write(&tone2, 4)) return err;
        return out.write(&tone3, 4);
    }
    // Sets the colour's attributes: tones first, then the doubles.
    long apply(CDynamicColor* color) const {
        // Each attribute set here runs the colour's change handler, so the caller switches
        // isUpdateEnabled off first and recomputes once at the end. An error leaves the attributes
        // set so far.
        const int tones[] = {tone, tone2, tone3};
        const char* toneNames[] = {names::AttrTone, names::AttrTone2, names::AttrTone3};
        for (int i = 0; i < 3; ++i)
            if (long err = color->setAttribute(CString(toneNames[i]), CColor::convertColorToHex(tones[i]), true))
                return err;
        if (long err = color->setAttribute(CString(names::AttrBrightness), brightness, true)) return err;
        if (long err = color->setAttribute(CString(names::AttrContrast), contrast, true)) return err;
        return color->setAttribute(CString(names::AttrOpacity), opacity, true);
    }
};

} // namespace

CObject* CDynamicPalette::create() {
    return new CDynamicPalette;
}

void CDynamicPalette::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

// The format must take exactly two doubles: the seconds given, then the seconds since the
// application's start. Longer text is cut at the buffer's size.
void CDynamicPalette::logLine(char const* format, double seconds) const {
    char text[1024];
    std::snprintf(text, sizeof text, format, seconds, CSystem::getClockDiffSec(CSystem::AppInitClock));
    writeToLogNamed(CString(text));
}

long CDynamicPalette::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const TClock start = getCurrentClock();
    // Reset before the cache is read, since a damaged cache sets isChanged again to have itself
    // rewritten.
    isChanged = false;
    isLoading = false;
    if (long err = loadFromCache()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    paramHandle = registerUIParam(CString(names::PathPaletteParam), true);
    nameHandle = registerUIParam(CString(names::PathPaletteNameParam), false);
    logLine("Dynamic palette init time 1: %.4f s @ %.4f s", CSystem::getClockDiffSec(start));
    // What findColor returns for a name it does not know or a colour without data.
    defaultColor.assign(69, 69, 69, 0.5, 1.0, 0.0);
    return 0;
}

long CDynamicPalette::initChilds() {
    // The child colours must be initialised first: the scheme is applied to the colours registered
    // in dynamicColors, and one missing there would be skipped.
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const TClock start = getCurrentClock();
    if (long err = loadFromUIParam()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateValueList()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    logLine("Dynamic palette init time 2: %.4f s @ %.4f s", CSystem::getClockDiffSec(start));
    return 0;
}

void CDynamicPalette::performRelease() {
    // A release cannot report an error, so one is logged here. The cache is written before the
    // base class releases the object.
    logAndFree(storeToCache());
    CObject::performRelease();
}

long CDynamicPalette::handleUIParam(CUIParamChangeData const& change) {
    // A preset names itself after its items are written: the name of a refused
    // scheme comes after it, and is put back.
    if (change.handle == nameHandle && nameHandle != paramHandle) {
        if (isNameRefused)
            if (long err = restoreName()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // Changes that arrive before the palette is loaded are dropped; initChilds reads the parameter
    // itself.
    if (getState() != StateLoaded) return 0;
    if (change.handle == paramHandle)
        if (long err = loadFromUIParam()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = sendEvent(CString(names::EventPaletteUpdatedFromParam), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Stores plain pointers without taking ownership; a second registration of a name replaces the
// first. For a copy the colour given is its parent, so one colour can stand under several names,
// and loops over dynamicColors may visit it more than once.
void CDynamicPalette::registerColor(CDynamicColor* color, CString const& name, CString const& hoverName) {
    dynamicColors[name] = color;
    if (!hoverName.isEmpty()) hoverColors[hoverName] = color;
}

CDynamicColorData* CDynamicPalette::getColorData(CString const& name, int gradientSize, bool isHoverable) {
    CPtrKeeper<CDynamicColorData*>& entry = colorDataMap[name];
    // Cached data is reused only when its shape fits the declaration: an entry of 8 steps for a
    // colour that now declares 16 is replaced by fresh, uncomputed data.
    if (entry.ptr && entry.ptr->getColorCount() == gradientSize &&
        (entry.ptr->getHoverColor() != nullptr) == isHoverable)
        return entry.ptr;
    entry = new CDynamicColorData(gradientSize, isHoverable);
    return entry.ptr;
}

CColor const* CDynamicPalette::findColor(CString const& name, double position) const {
    CColor* found = nullptr;
    bool isKnown = false;
    // Normal names win over hover names, so a hover name equal to a registered colour name is not
    // reached.
    if (auto* node = dynamicColors.findNode(name)) {
        isKnown = true;
        found = node->value->getColor(position);
    } else if (auto* hoverNode = hoverColors.findNode(name)) {
        isKnown = true;
        found = hoverNode->value->getColorHover(position);
    }
    if (isKnown && found) {
        // Never computed: a flat dark grey rather than white.
        if (!found->getTable()) found->assignUniform(68);
        return found;
    }
    char text[1024];
    // Reached for an unknown name and for a known colour without data. Callers get a drawable
    // colour instead of null, and each such lookup writes a log line.
    std::snprintf(text, sizeof text, "Color not found: '%s'", name.convertToASCII().getCStr());
    writeToLogNamed(CString(text));
    return &defaultColor;
}

long CDynamicPalette::updateColorData() {
    // Set even during a load, so that colours computed then still reach the cache on release.
    isChanged = true;
    // While loading, neither the parameter nor listeners are touched for single colours;
    // finishLoad sends one event for the whole load.
    if (isLoading || getState() != StateLoaded) return 0;
    if (long err = storeToUIParam()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = sendEvent(CString(names::EventDynamicPaletteUpdated), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Must run before colours fetch their data: they keep raw pointers into colorDataMap, and a
// damaged cache clears that map.
long CDynamicPalette::loadFromCache() {
    CAppData::ByteBuffer bytes;
    AppDataLocal.getData(CString(names::AppDataPaletteCache), bytes, CacheItemId, false);
    // No cache yet is a normal start, not an error.
    if (!bytes.data || bytes.capacity == 0) return 0;
    CMemoryReader in(bytes);
    int version = 0;
    long err = in.readInt32(version);
    // Another version is skipped silently. The entries are then missing, and computing the colours
    // marks the cache as changed.
    if (!err && version != Version) return 0;
    int count = 0;
    if (!err) err = in.readCount(count, MinCacheEntryBytes);
    for (int i = 0; !err && i < count; ++i) {
        CString name;
        err = in.readString(name);
        // Size 0 makes an empty entry, which the record then fills with its own steps and hover
        // colour. getColorData checks that shape again when the colour asks for it.
        if (!err) err = getColorData(name, 0, false)->readFromStream(in);
    }
    if (!err) return 0;
    // The cache is outside input: a damaged one costs a recomputation, never the editor.
    colorDataMap.clear();
    isChanged = true;
    err = ZEK_ERROR(err, SourcePath, getFullName(),
                    "@zekstr_CDynamicPalette_loadFromCache_Damaged Colour cache damaged; it is recomputed.");
    logAndFree(err);
    return 0;
}

long CDynamicPalette::writeCache(COutputStream& out) const {
    // Entries never computed would store tables of zeros.
    int count = 0;
    // The count precedes the entries in the stream, so they are counted in a pass of their own.
    // Both passes must use the same test, or the reader would expect a wrong number of entries.
    for (auto const& entry : colorDataMap)
        if (entry.value.ptr->isComputed()) ++count;
    const int version = Version;
    if (long err = out.write(&version, 4)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = out.write(&count, 4)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (auto const& entry : colorDataMap) {
        if (!entry.value.ptr->isComputed()) continue;
        if (long err = out.writeString(entry.key)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = entry.value.ptr->writeToStream(out)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

long CDynamicPalette::storeToCache() {
    CWriteSeqBuffer out(WriteBlockSize);
    return storeToCache(out);
}

long CDynamicPalette::storeToCache(CWriteSeqBuffer& out) {
    // A run in which no colour was recomputed leaves the stored cache as it is.
    if (!isChanged) return 0;
    if (long err = writeCache(out)) {
        // A partial cache would be read as damaged: keep the old one.
        logAndFree(err);
        return 0;
    }
    // Cleared only after a complete write; a failed one leaves the flag set, so a later call tries
    // again.
    isChanged = false;
    CAppData::ByteBuffer bytes;
    out.moveToBuffer(bytes);
    AppDataLocal.setData(CString(names::AppDataPaletteCache), bytes, this, CacheItemId);
    return 0;
}

// Walks a scheme of a version, then name and record pairs, up to an empty name. Without isApplied
// it only checks that everything reads, which lets applyScheme refuse a bad scheme before the
// first colour changes.
long CDynamicPalette::readScheme(unsigned char const* data, int size, bool isApplied) {
    CMemoryReader in(data, size);
    int version = 0;
    if (long err = in.readInt32(version)) return err;
    if (version != Version)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CDynamicPalette_readScheme_Version Colour scheme of version %1.",
                         CString::itos(version));
    for (;;) {
        CString name;
        if (long err = in.readString(name)) return err;
        if (name.isEmpty()) return 0;
        SchemeRecord record;
        // The record is read even for a name that is not applied, since the stream has to move on
        // to the next name.
        if (long err = record.read(in)) return err;
        if (!isApplied) continue;
        auto* node = dynamicColors.findNode(name);
        // A scheme may name colours this palette does not have; they are ignored.
        if (!node) continue;
        CDynamicColor* color = node->value;
        // Marks the colour as mentioned, so finishLoad does not reset it to its declared values.
        color->isLoadedFromParam = true;
        if (color->isEditable())
            if (long err = record.apply(color)) return err;
    }
}

// Ends a load: recomputes the colours once and sends a single update event. It goes on after an
// error, because each colour must get isUpdateEnabled back; the first error is returned, later
// ones are freed, and no event is sent then.
long CDynamicPalette::finishLoad(bool isSchemeRead) {
    long firstErr = 0;
    for (auto& entry : dynamicColors) {
        CDynamicColor* color = entry.value;
        // An editable colour the scheme leaves out returns to its declared values, so the result
        // does not depend on the scheme drawn before.
        if (isSchemeRead && !color->isLoadedFromParam && color->isEditable()) {
            const SchemeRecord declared{color->defaultBrightness, color->defaultContrast, color->defaultOpacity,
                                        color->defaultTone,       color->defaultTone2,    color->defaultTone3};
            if (long err = declared.apply(color)) {
                if (!firstErr) firstErr = err;
                else freeErrorCode(err);
            }
        }
        color->isUpdateEnabled = true;
        // Cheap for colours whose cached parameters already match: nothing is recomputed for them.
        if (long err = color->updateColorData()) {
            if (!firstErr) firstErr = err;
            else freeErrorCode(err);
        }
    }
    // Cleared before the event, so that a colour changed by a listener is stored and reported as
    // usual.
    isLoading = false;
    if (firstErr) return firstErr;
    return sendEvent(CString(names::EventDynamicPaletteUpdated), false);
}

long CDynamicPalette::loadFromUIParam() {
    CUIParam* param = getUIParam(paramHandle);
    CUIParam::RawData const* data = param ? param->getRawDataValue(0, 0) : nullptr;
    // A missing parameter and one without data both arrive as an empty scheme.
    return applyScheme(data ? data->data : nullptr, data ? data->capacity : 0);
}

long CDynamicPalette::applyScheme(unsigned char const* data, int size) {
    isLoading = true;
    // No scheme leaves every colour as it is; only colours the cache did not hold
    // are computed, or they would draw a flat grey.
    if (!data || size <= 0) {
        if (long err = finishLoad(false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // A scheme that does not read whole (damaged, or of another version) changes no
    // colour, and the parameter and the scheme's name are put back to what is drawn.
    if (long err = readScheme(data, size, false)) {
        isLoading = false;
        logAndFree(ZEK_ERROR(err, SourcePath, getFullName(),
                             "@zekstr_CDynamicPalette_loadFromUIParam_Damaged Colour scheme refused; the colours "
                             "drawn stay."));
        // The preset's name comes after its items: what the name says now is drawn.
        if (!isNameRefused) drawnName = nameText();
        isNameRefused = true;
        if (long err2 = storeToUIParam()) return ZEK_PASS_ERROR(err2, SourcePath, getFullName());
        if (long err2 = restoreName()) return ZEK_PASS_ERROR(err2, SourcePath, getFullName());
        return 0;
    }
    // Our own putting back brings the drawn scheme again: the refused name still follows.
    if (!isDrawn(data, size)) isNameRefused = false;
    // Both flags must be reset before the applying pass: one holds back recomputation, the other
    // records which colours the scheme mentions.
    for (auto& entry : dynamicColors) {
        entry.value->isUpdateEnabled = false;
        entry.value->isLoadedFromParam = false;
    }
    const long err = readScheme(data, size, true);
    // Runs even when applying failed, as it clears isLoading and switches the colours' updates on
    // again.
    const long finished = finishLoad(true);
    // The applying error came first and is the one returned, so the later one is released here.
    if (err) freeErrorCode(finished);
    if (long first = err ? err : finished) return ZEK_PASS_ERROR(first, SourcePath, getFullName());
    return 0;
}

// Writes the current colours as a scheme and compares the bytes, which works as long as
// writeScheme gives the same bytes for the same state. A failed write counts as not drawn.
bool CDynamicPalette::isDrawn(unsigned char const* data, int size) const {
    CWriteSeqBuffer out(WriteBlockSize);
    if (long err = writeScheme(out)) {
        freeErrorCode(err);
        return false;
    }
    CUIParam::RawData bytes;
    out.moveToBuffer(bytes);
    return bytes.capacity == size && std::memcmp(bytes.data, data, size) == 0;
}

// Empty when there is no name parameter.
CString CDynamicPalette::nameText() {
    CString text;
    if (CUIParam* name = getUIParam(nameHandle)) name->getStringValue(0, text, -1, -1, 0);
    return text;
}

long CDynamicPalette::restoreName() {
    CUIParam* name = getUIParam(nameHandle);
    // The comparison also ends the round trip: the change made below can come back through
    // handleUIParam, which calls this again and then finds the name already right.
    if (!name || nameText() == drawnName) return 0;
    const CString text = drawnName;
    name->startChange(true, -1, nullptr);
    name->setStringValue(0, text, 0);
    name->finishChange();
    return 0;
}

// The counterpart of readScheme. Values come from the attributes rather than the computed data,
// and a copy's name is written with its parent's values. Colours that are not editable are left
// out.
long CDynamicPalette::writeScheme(COutputStream& out) const {
    const int version = Version;
    long err = out.write(&version, 4);
    for (auto& entry : dynamicColors) {
        if (err) break;
        CDynamicColor* color = entry.value;
        if (!color->isEditable()) continue;
        const SchemeRecord record{color->getDoubleAttribute(names::AttrBrightness),
                                  color->getDoubleAttribute(names::AttrContrast),
                                  color->getDoubleAttribute(names::AttrOpacity),
                                  CColor::convertHexToColor(color->getStringAttribute(names::AttrTone)),
                                  CColor::convertHexToColor(color->getStringAttribute(names::AttrTone2)),
                                  CColor::convertHexToColor(color->getStringAttribute(names::AttrTone3))};
        err = out.writeString(entry.key);
        if (!err) err = record.write(out);
    }
    // The empty name ends the list, which is why the scheme needs no count.
    if (!err) err = out.writeString(CString::EmptyString);
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CDynamicPalette::storeToUIParam() {
    CUIParam* param = getUIParam(paramHandle);
    // Without the parameter there is nowhere to store the scheme, and that is no error.
    if (!param) return 0;
    CWriteSeqBuffer out(WriteBlockSize);
    if (long err = writeScheme(out)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CUIParam::RawData bytes;
    out.moveToBuffer(bytes);
    const bool isLoaded = getState() == StateLoaded;
    // Before the palette is loaded the value is placed without the start and finish of a change.
    if (isLoaded) param->startChange(true, -1, nullptr);
    param->moveRawDataValue(0, 0, bytes);
    if (isLoaded) param->finishChange();
    return 0;
}

// Walks the direct children in order, so headings stand above the colours that follow them. An
// editable colour "Back" titled "Background" gives "[IMG=is.button#Color:Back] Background;Back".
void CDynamicPalette::buildColorList(CStringList& out) const {
    out.clear();
    for (CObject* child : getChilds()) {
        if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
            if (!color->isEditable()) continue;
            CString const name = color->getName();
            out.add(CString("[IMG=is.button#Color:") + name + "] " + color->getStringAttribute(names::AttrTitle) +
                    ";" + name);
        } else if (child->getTag() == names::TagObject) {
            CString const& title = child->getStringAttribute(names::AttrTitle);
            // Objects without a title add no heading.
            if (title.isEmpty()) continue;
            CString line = CString("[IMG=is.button#Color:Invisible] [B]") + title +
                           "[/B][IMG=is.button#IconCMD:Invisible]";
            // Headings are marked disabled, unless their own text already makes them so.
            if (CTextWrapper::getItemEnabled(line)) line = CTextWrapper::DisabledPrefix + line;
            out.add(line);
        }
    }
}

long CDynamicPalette::updateValueList() {
    // Without a colour editor there is no list to fill.
    if (getStringAttribute(names::AttrColorList).isEmpty()) return 0;
    cptr<CObject*> found;
    if (long err = findObjectByAttr(found, CString(names::AttrColorList), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The lookup accepts an object of any type, so the type is checked here, and the error names
    // both the attribute and what it found.
    auto* list = dynamic_cast<CValueList*>(found.get());
    if (!list)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' "
                         "('%3') of incompatible type.",
                         CString(names::AttrColorList), getStringAttribute(names::AttrColorList),
                         found->getFullName());
    CStringList lines;
    buildColorList(lines);
    if (long err = list->setValues(lines)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
