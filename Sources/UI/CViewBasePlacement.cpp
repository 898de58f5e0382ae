// View placement: binding a view to its parent, root view and layout node, the
// placement attributes and the border syntax.
#include "CViewBasePlacement.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "CWindowSharedData.h"
#include "ViewNames.h"

#define SourcePath "UI/CViewBasePlacement"

namespace zek {

namespace {

// "placement" keywords and their placements.
struct CPlacementKeyword {
    char const* keyword;
    CViewArea::EPlacement placement;
};
// attrPlacement searches this table from the top and reports text that matches no entry as an
// error. A new placement needs an entry here to be usable as an attribute value.
constexpr CPlacementKeyword PlacementKeywords[] = {
    {names::PlacementInline, CViewArea::Inline},
    {names::PlacementFull, CViewArea::Full},
    {names::PlacementTop, CViewArea::Top},
    {names::PlacementBottom, CViewArea::Bottom},
    {names::PlacementLeft, CViewArea::Left},
    {names::PlacementRight, CViewArea::Right},
    {names::PlacementOverlay, CViewArea::Overlay},
    {names::PlacementWindowOverlay, CViewArea::WindowOverlay},
    {names::PlacementMatch, CViewArea::Match},
    {names::PlacementScrollerH, CViewArea::ScrollerH},
    {names::PlacementScrollerV, CViewArea::ScrollerV},
    {names::PlacementScrollerP, CViewArea::ScrollerP},
};

// -1, 0 or 1 for the start keyword, "center" and the end keyword; false for
// any other text.
bool readAlignment(CString const& text, char const* start, char const* end, int& alignment) {
    // The output is written only on a match, so on false the caller's variable keeps its earlier
    // value. For the horizontal axis "left" gives -1 and for the vertical one "top" does.
    if (text == start)
        alignment = -1;
    else if (text == names::AlignCenter)
        alignment = 0;
    else if (text == end)
        alignment = 1;
    else
        return false;
    return true;
}

// A 32-bit sum that wraps instead of overflowing.
int wrapAdd(int a, int b) {
    // Signed overflow is undefined in C++, whereas unsigned addition wraps by definition.
    // 2147483647 plus 1 thus becomes -2147483648.
    return (int)((std::uint32_t)a + (std::uint32_t)b);
}

} // namespace

// Builds the static function that the handler table needs for each attribute method. The cast is
// unchecked, so the functions may only be registered for classes derived from CViewBasePlacement.
// The macro is undefined again after the list to keep it local.
#define ZEK_PLACEMENT_FORWARDER(handler)                                                                     \
    long CViewBasePlacement::_##handler(CObject* object, CAttribute& value) {                                \
        if (long err = static_cast<CViewBasePlacement*>(object)->handler(value))                             \
            return ZEK_PASS_ERROR(err, SourcePath);                                                          \
        return 0;                                                                                            \
    }

ZEK_PLACEMENT_FORWARDER(attrAlignmentH)
ZEK_PLACEMENT_FORWARDER(attrAlignmentV)
ZEK_PLACEMENT_FORWARDER(attrCompactWidth)
ZEK_PLACEMENT_FORWARDER(attrCompactHeight)
ZEK_PLACEMENT_FORWARDER(attrDrawOpacity)
ZEK_PLACEMENT_FORWARDER(attrInlineAlignmentH)
ZEK_PLACEMENT_FORWARDER(attrInlineAlignmentV)
ZEK_PLACEMENT_FORWARDER(attrInnerBorder)
ZEK_PLACEMENT_FORWARDER(attrIsDisabled)
ZEK_PLACEMENT_FORWARDER(attrIsHidden)
ZEK_PLACEMENT_FORWARDER(attrIsInlineVertical)
ZEK_PLACEMENT_FORWARDER(attrIsNewInlineRow)
ZEK_PLACEMENT_FORWARDER(attrIsVisible)
ZEK_PLACEMENT_FORWARDER(attrMaxWidth)
ZEK_PLACEMENT_FORWARDER(attrMaxHeight)
ZEK_PLACEMENT_FORWARDER(attrMinRatioX)
ZEK_PLACEMENT_FORWARDER(attrMinRatioY)
ZEK_PLACEMENT_FORWARDER(attrMinWidth)
ZEK_PLACEMENT_FORWARDER(attrMinHeight)
ZEK_PLACEMENT_FORWARDER(attrOffsetX)
ZEK_PLACEMENT_FORWARDER(attrOffsetY)
ZEK_PLACEMENT_FORWARDER(attrOpacity)
ZEK_PLACEMENT_FORWARDER(attrOuterBorder)
ZEK_PLACEMENT_FORWARDER(attrPlacement)
ZEK_PLACEMENT_FORWARDER(attrRatioX)
ZEK_PLACEMENT_FORWARDER(attrRatioY)
ZEK_PLACEMENT_FORWARDER(attrScrollerWidth)
ZEK_PLACEMENT_FORWARDER(attrScrollerHeight)
ZEK_PLACEMENT_FORWARDER(attrSpread)
ZEK_PLACEMENT_FORWARDER(attrWidth)
ZEK_PLACEMENT_FORWARDER(attrHeight)

#undef ZEK_PLACEMENT_FORWARDER

void CViewBasePlacement::registerHandlers(CObjectHandlers& handlers) {
    // The base handlers go in first and the placement attributes follow. Each attribute needs both
    // a forwarder line above and an entry here.
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrAlignmentH, &_attrAlignmentH);
    handlers.regAttr(names::AttrAlignmentV, &_attrAlignmentV);
    handlers.regAttr(names::AttrCompactWidth, &_attrCompactWidth);
    handlers.regAttr(names::AttrCompactHeight, &_attrCompactHeight);
    handlers.regAttr(names::AttrDrawOpacity, &_attrDrawOpacity);
    handlers.regAttr(names::AttrInlineAlignmentH, &_attrInlineAlignmentH);
    handlers.regAttr(names::AttrInlineAlignmentV, &_attrInlineAlignmentV);
    handlers.regAttr(names::AttrInnerBorder, &_attrInnerBorder);
    handlers.regAttr(names::AttrIsDisabled, &_attrIsDisabled);
    handlers.regAttr(names::AttrIsHidden, &_attrIsHidden);
    handlers.regAttr(names::AttrIsInlineVertical, &_attrIsInlineVertical);
    handlers.regAttr(names::AttrIsNewInlineRow, &_attrIsNewInlineRow);
    handlers.regAttr(names::AttrIsVisible, &_attrIsVisible);
    handlers.regAttr(names::AttrMaxWidth, &_attrMaxWidth);
    handlers.regAttr(names::AttrMaxHeight, &_attrMaxHeight);
    handlers.regAttr(names::AttrMinRatioX, &_attrMinRatioX);
    handlers.regAttr(names::AttrMinRatioY, &_attrMinRatioY);
    handlers.regAttr(names::AttrMinWidth, &_attrMinWidth);
    handlers.regAttr(names::AttrMinHeight, &_attrMinHeight);
    handlers.regAttr(names::AttrOffsetX, &_attrOffsetX);
    handlers.regAttr(names::AttrOffsetY, &_attrOffsetY);
    handlers.regAttr(names::AttrOpacity, &_attrOpacity);
    handlers.regAttr(names::AttrOuterBorder, &_attrOuterBorder);
    handlers.regAttr(names::AttrPlacement, &_attrPlacement);
    handlers.regAttr(names::AttrRatioX, &_attrRatioX);
    handlers.regAttr(names::AttrRatioY, &_attrRatioY);
    handlers.regAttr(names::AttrScrollerWidth, &_attrScrollerWidth);
    handlers.regAttr(names::AttrScrollerHeight, &_attrScrollerHeight);
    handlers.regAttr(names::AttrSpread, &_attrSpread);
    handlers.regAttr(names::AttrWidth, &_attrWidth);
    handlers.regAttr(names::AttrHeight, &_attrHeight);
}

CViewBasePlacement::~CViewBasePlacement() {
    // The area was created with a pointer to this view, so it is released first, while the view's
    // other members still exist.
    viewArea.reset();
    redrawRects.clear();
    sectorMap.reset();
}

// --- Binding ---

long CViewBasePlacement::init() {
    // The parent must have been initialised before its children, because its rootView and viewArea
    // are used below. The size, alignment and border handlers need the viewArea created here, so
    // they can only run afterwards.
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // 1.0 is the neutral factor of the cumulative products, so a view without opacity attributes
    // takes over its ancestors' values unchanged.
    drawOpacity = cumulativeDrawOpacity = opacity = cumulativeOpacity = 1.0;
    isDebug = getBoolAttribute(names::AttrDebug);
    debugName = getFullName();
    const bool isRootView = getBoolAttribute(names::AttrIsRootView);

    // The window's shared data must already exist, because the visual scale it holds is handed to
    // the new area. A failed lookup ends the init before an area is created.
    cptr<CWindowSharedData*> shared;
    if (long err = findObjectChecked(shared, CString(names::PathWindowSharedData)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const double scale = shared->getVisualScale();

    // The root view ends each upward walk: it has no parent and is its own root. It is also the
    // one view that creates a sector map, which the others reach through rootView, and it is never
    // dynamic at this point.
    if (isRootView) {
        viewArea = new CViewArea(this, nullptr, false, scale);
        rootView = this;
        parentView = nullptr;
        isDecorative = getBoolAttribute(names::AttrIsDecorative);
        isDynamic = false;
        zIndex = 0;
        sectorMap = new CSectorMap;
    } else {
        // The cast gives null both when there is no parent and when the parent is not a view;
        // either way the init fails.
        parentView = dynamic_cast<CViewBasePlacement*>(getParent());
        if (!parentView)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        // The root is copied from the parent instead of being searched for, so a null here means
        // that the parent has not been bound to one.
        rootView = parentView->rootView;
        if (!rootView)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        isScrollable = getBoolAttribute(names::AttrIsScrollable);
        // The scroll flag and the parent's area are constructor arguments, so both have to be
        // known before this line.
        viewArea = new CViewArea(this, parentView->viewArea.get(), isScrollable, scale);

        // The view's own non-zero level wins. Otherwise a positive parent level rises by one per
        // generation, so 2 gives 3, and a negative one is passed down unchanged, so -1 stays -1.
        // If both are 0 the area keeps its initial level.
        const int unclipLevel = getIntAttribute(names::AttrUnclipLevel);
        const int parentLevel = parentView->viewArea->getUnclipLevel();
        if (unclipLevel != 0)
            viewArea->setUnclipLevel(unclipLevel);
        else if (parentLevel > 0)
            viewArea->setUnclipLevel(parentLevel + 1);
        else if (parentLevel < 0)
            viewArea->setUnclipLevel(parentLevel);

        isDecorative = getBoolAttribute(names::AttrIsDecorative);
        // Being dynamic is inherited from the parent or set by the view itself. The force
        // attribute overrides both, and the children of such a view then inherit false from it.
        isDynamic = parentView->isDynamic || getBoolAttribute(names::AttrIsDynamic);
        if (getBoolAttribute(names::AttrIsForceNonDynamic)) isDynamic = false;
        // This has to follow the lines above, because isDynamic selects both the attribute and the
        // offset that the z-index is built from.
        initZIndex();
    }
    // Both products walk up the parentView chain, so they can only be formed once that link is
    // set.
    updateCumulativeOpacity();
    updateCumulativeDrawOpacity();
    return 0;
}

void CViewBasePlacement::initZIndex() {
    const CString text(getStringAttribute(names::AttrZIndex));
    // -1 stands for "not resolved yet" and leads to the default calculation further down.
    zIndex = -1;
    const int blank = text.findChar(' ');
    // A blank separates an offset from the path of another view, and everything after the first
    // blank belongs to the path. With "5 name" and a target at 2000 the result is 2005. The target
    // must already be initialised, since its zIndex is read now and not followed later.
    if (blank >= 0) {
        const CString path = text.substr(blank + 1);
        auto* target = dynamic_cast<CViewBasePlacement*>(findObjectInternal(path));
        if (target) {
            zIndex = wrapAdd(target->zIndex, text.substr(0, blank).getInt(0));
        } else {
            // A missing target is only logged and does not fail the init; the view then gets a
            // z-index based on its parent.
            CString line("Z-index target not found: ");
            line += path;
            writeToLogNamed(line);
        }
    }
    if (zIndex != -1) return;

    // The parent can give separate bases for dynamic and static children. 0 counts as not given,
    // and the parent's own z-index is used instead.
    int base = parentView->getIntAttribute(isDynamic ? names::AttrZIndexDynamicChilds
                                                     : names::AttrZIndexStaticChilds);
    if (base == 0) base = parentView->zIndex;
    // With the same base and child count, a dynamic child ends up 500 above a static one.
    base = wrapAdd(base, isDynamic ? 1500 : 1000);
    // The count is taken at the moment of init, so siblings initialised after more children have
    // been added get higher values. With a static view, a parent at 1002, a count of 3 and the
    // text "7", the result is 1002 + 1000 + 3 + 7 = 2012.
    const int childCount = getParent()->getChilds().getCount();
    base = wrapAdd(base, childCount);
    // Direct children of the root are spread 100000 apart for each step of the count, which leaves
    // room for the smaller steps of their descendants. With a root at 0, a count of 3 and the text
    // "7", a static child gets 1000 + 3 + 300000 + 7 = 301010. The product is formed unsigned so
    // that it wraps like the sums.
    if (parentView == rootView) base = wrapAdd(base, (int)((std::uint32_t)childCount * 100000u));
    zIndex = wrapAdd(text.getInt(0), base);
}

// --- Reading attribute texts ---

CString const& CViewBasePlacement::getHint() const {
    return getStringAttribute(names::AttrHint);
}

bool CViewBasePlacement::isPercent(CString const& text) const {
    // Only the ending is tested; what stands before the sign is left to the conversion.
    return text.doPatternMatch(CString("*%"));
}

double CViewBasePlacement::convertStringToPercents(CString const& text) const {
    // The last character is cut off unseen, so the text must have passed isPercent. "75%" gives
    // 0.75, and the result is not limited: "150%" gives 1.5.
    return text.substr(0, text.getLength() - 1).getDouble(0.0) / 100.0;
}

double CViewBasePlacement::readNumber(CAttribute& value, double fallback) const {
    // Numbers set by code keep their precision; text must be a number as a whole.
    if (value.getKind() == CAttribute::KindDouble || value.getKind() == CAttribute::KindInt)
        return value.getDouble(fallback);
    return value.getString().getDouble(fallback);
}

void CViewBasePlacement::convertStringToBorders(CString const& text, double& left, double& top, double& right,
                                                double& bottom, bool isRounded, bool isScaled) const {
    // Each blank-separated token is an optional "*", side letters, an optional "+" and a number.
    // Tokens apply from left to right, so later ones override or, with "*", add to earlier ones.
    // Before scaling, "5 L10 *T3" sets all sides to 5, then left to 10, then top to 5 + 3 = 8.
    // Sides that no token names stay 0.
    left = top = right = bottom = 0.0;
    // One bit per side lets a token name several at once: "LR4" collects 1 | 2 = 3 and sets left
    // and right to 4.
    enum { Left = 1, Right = 2, Top = 4, Bottom = 8, All = 15 };
    CStringList tokens;
    text.split(tokens, ' ', true, true);
    for (CString const& token : tokens) {
        // The flag and the sides start afresh for each token, so a "*" does not carry over to the
        // next one.
        bool isAdding = false;
        int sides = 0;
        int i = 0;
        for (; i < token.getLength(); ++i) {
            const int c = token[i];
            if (c == '*')
                isAdding = true;
            else if (c == 'L' || c == 'l')
                sides |= Left;
            else if (c == 'R' || c == 'r')
                sides |= Right;
            else if (c == 'T' || c == 't')
                sides |= Top;
            else if (c == 'B' || c == 'b')
                sides |= Bottom;
            else
                break;
        }
        // A token of letters alone holds no number and changes nothing.
        if (i == token.getLength()) continue;
        // The plus merely separates the letters from the number, so "L+4" equals "L4". Only one is
        // skipped; a second one fails the check below.
        if (token[i] == '+') ++i;
        const CString number = token.substr(i);
        // Only digits, points and minus signs may follow. Any other character is logged and ends
        // the parsing, but the sides set by earlier tokens keep their values: "5 Lx 7" leaves all
        // four at 5. Callers get no error and apply what was read so far.
        for (int k = 0; k < number.getLength(); ++k) {
            const int c = number[k];
            if ((c < '0' || c > '9') && c != '.' && c != '-') {
                CString line("Invalid border syntax: '");
                line += text;
                line += "' (2)";
                writeToLogNamed(line);
                return;
            }
        }
        double v = number.getDouble(0.0);
        // A number without side letters applies to all four sides.
        if (sides == 0) sides = All;
        // Scaling comes before rounding, because scaling a rounded value could bring a fraction
        // back. std::round takes halves away from zero, so 4.5 becomes 5 and -4.5 becomes -5. Each
        // token is rounded before it is added: 2.5 followed by "*2.5" gives 3 + 3 = 6 at a scale
        // of 1.
        if (isScaled) v = applyScale(v);
        if (isRounded) v = std::round(v);
        for (auto [side, field] : {std::pair{Left, &left}, {Right, &right}, {Top, &top}, {Bottom, &bottom}})
            if (sides & side) *field = isAdding ? *field + v : v;
    }
}

// --- Alignment ---

long CViewBasePlacement::attrAlignmentH(CAttribute& value) {
    int a = 0;
    // The side keywords are shared with the placement attribute. An unknown word is an error and
    // leaves the area's alignment as it was.
    if (!readAlignment(value.getString(), names::PlacementLeft, names::PlacementRight, a))
        return ZEK_ERROR(
            0, SourcePath, getFullName(),
            "@zekstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.",
            value.getString());
    viewArea->setAlignmentX(a);
    return 0;
}

long CViewBasePlacement::attrAlignmentV(CAttribute& value) {
    int a = 0;
    if (!readAlignment(value.getString(), names::PlacementTop, names::PlacementBottom, a))
        return ZEK_ERROR(
            0, SourcePath, getFullName(),
            "@zekstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.",
            value.getString());
    viewArea->setAlignmentY(a);
    return 0;
}

long CViewBasePlacement::attrInlineAlignmentH(CAttribute& value) {
    int a = 0;
    // Accepts the same words as alignment-h, but sets a separate value in the area, so the two
    // attributes do not overwrite each other.
    if (!readAlignment(value.getString(), names::PlacementLeft, names::PlacementRight, a))
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid "
                         "inline-alignment-h '%1'.",
                         value.getString());
    viewArea->setInlineAlignmentX(a);
    return 0;
}

long CViewBasePlacement::attrInlineAlignmentV(CAttribute& value) {
    int a = 0;
    if (!readAlignment(value.getString(), names::PlacementTop, names::PlacementBottom, a))
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid "
                         "inline-alignment-v '%1'.",
                         value.getString());
    viewArea->setInlineAlignmentY(a);
    return 0;
}

long CViewBasePlacement::attrIsInlineVertical(CAttribute& value) {
    viewArea->setInlineChildsVertical(value.getBool(false));
    return 0;
}

long CViewBasePlacement::attrIsNewInlineRow(CAttribute& value) {
    viewArea->setNewInlineRow(value.getBool(false));
    return 0;
}

// --- Placement ---

long CViewBasePlacement::attrPlacement(CAttribute& value) {
    // The root view has no parent to be placed in, so the attribute is accepted and ignored there,
    // even with an invalid keyword.
    if (!parentView) return 0;
    CString const& text = value.getString();
    for (auto const& entry : PlacementKeywords) {
        if (text != entry.keyword) continue;
        if (entry.placement == CViewArea::Match) {
            // The target's path comes from a second attribute that is read now, so it has to be
            // set before the placement is handled. The target also needs its area by then. If it
            // is not found, the error leaves the current placement untouched.
            const CString path(getStringAttribute(names::AttrPlacementMatch));
            auto* target = dynamic_cast<CViewBasePlacement*>(findObjectInternal(path));
            if (!target)
                return ZEK_ERROR(0, SourcePath, getFullName(),
                                 "@zekstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                                 path);
            // The target is handed over before the placement switches to match, so the area is
            // never in that mode without one. The target view keeps ownership of its area.
            viewArea->setMatchTarget(target->viewArea.get());
        }
        viewArea->setPlacement(entry.placement);
        return 0;
    }
    return ZEK_ERROR(0, SourcePath, getFullName(),
                     "@zekstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.",
                     text);
}

// --- Sizes ---

struct CViewBasePlacement::CSizeSetters {
    // One table of CViewArea member pointers per axis lets setSize, setMinSize and setMaxSize
    // serve width and height with the same code. A maximum can only be a percentage or a fixed
    // size, so there are no other setters for it.
    void (CViewArea::*percent)(double);
    void (CViewArea::*balanced)();
    void (CViewArea::*compact)();
    void (CViewArea::*fullCompact)();
    void (CViewArea::*manual)(double);
    void (CViewArea::*minPercent)(double);
    void (CViewArea::*minBalanced)();
    void (CViewArea::*minCompact)();
    void (CViewArea::*minManual)(double);
    void (CViewArea::*maxPercent)(double);
    void (CViewArea::*maxManual)(double);
    // What "full-compact" turns an inline placement into.
    char const* fullCompactPlacement;
};

// The entries are matched to the fields by position, and many have the same type. A swapped pair
// would still compile and set the wrong size, so the order must follow the struct.
CViewBasePlacement::CSizeSetters const CViewBasePlacement::SizeX = {
    &CViewArea::setSizeXPercent,     &CViewArea::setSizeXBalanced,   &CViewArea::setSizeXCompact,
    &CViewArea::setSizeXFullCompact, &CViewArea::setSizeXManual,     &CViewArea::setMinSizeXPercent,
    &CViewArea::setMinSizeXBalanced, &CViewArea::setMinSizeXCompact, &CViewArea::setMinSizeXManual,
    &CViewArea::setMaxSizeXPercent,  &CViewArea::setMaxSizeXManual,  names::PlacementTop,
};

// The last entry differs in kind from the width table: a full-compact height turns an inline view
// into a left one, a full-compact width into a top one.
CViewBasePlacement::CSizeSetters const CViewBasePlacement::SizeY = {
    &CViewArea::setSizeYPercent,     &CViewArea::setSizeYBalanced,   &CViewArea::setSizeYCompact,
    &CViewArea::setSizeYFullCompact, &CViewArea::setSizeYManual,     &CViewArea::setMinSizeYPercent,
    &CViewArea::setMinSizeYBalanced, &CViewArea::setMinSizeYCompact, &CViewArea::setMinSizeYManual,
    &CViewArea::setMaxSizeYPercent,  &CViewArea::setMaxSizeYManual,  names::PlacementLeft,
};

long CViewBasePlacement::setSize(CAttribute& value, CSizeSetters const& axis) {
    CViewArea& area = *viewArea;
    // A view with match placement ignores width and height without an error. The test uses the
    // area's current placement, so it only takes effect if the placement was handled before the
    // size.
    if (area.getPlacement() == CViewArea::Match) return 0;
    const CString text(value.getString());
    // "full" is the same as 100%, so it needs no setter of its own.
    if (text == names::SizeFull) {
        (area.*axis.percent)(1.0);
    } else if (text == names::SizeBalanced) {
        (area.*axis.balanced)();
    } else if (text == names::SizeCompact) {
        (area.*axis.compact)();
    } else if (text == names::SizeFullCompact) {
        // An inline view is moved to another placement before the size mode is set. The change
        // goes through the attribute, so the stored placement text changes as well, and a failure
        // there leaves the size alone.
        if (getStringAttribute(names::AttrPlacement) == names::PlacementInline)
            if (long err =
                    setAttribute(CString(names::AttrPlacement), CString(axis.fullCompactPlacement), true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        (area.*axis.fullCompact)();
    } else if (isPercent(text)) {
        (area.*axis.percent)(convertStringToPercents(text));
    } else {
        (area.*axis.manual)(applyScale(readNumber(value, 0.0)));
    }
    return 0;
}

long CViewBasePlacement::setMinSize(CAttribute& value, CSizeSetters const& axis) {
    CViewArea& area = *viewArea;
    const CString text(value.getString());
    // Unlike setSize, this has no exception for match placement. Percentages are passed as
    // fractions and are not scaled, while fixed sizes are; text that is neither a keyword nor a
    // number counts as 0.
    if (text == names::SizeBalanced)
        (area.*axis.minBalanced)();
    else if (text == names::SizeCompact)
        (area.*axis.minCompact)();
    else if (isPercent(text))
        (area.*axis.minPercent)(convertStringToPercents(text));
    else
        (area.*axis.minManual)(applyScale(readNumber(value, 0.0)));
    return 0;
}

void CViewBasePlacement::setMaxSize(CAttribute& value, CSizeSetters const& axis) {
    CViewArea& area = *viewArea;
    const CString text(value.getString());
    // No keywords are known here, and nothing in this method can fail, which is why it returns no
    // error code.
    if (isPercent(text))
        (area.*axis.maxPercent)(convertStringToPercents(text));
    else
        (area.*axis.maxManual)(applyScale(readNumber(value, 0.0)));
}

long CViewBasePlacement::attrWidth(CAttribute& value) {
    if (long err = setSize(value, SizeX)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBasePlacement::attrHeight(CAttribute& value) {
    if (long err = setSize(value, SizeY)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBasePlacement::attrMinWidth(CAttribute& value) {
    // setMinSize returns 0 on every path, so there is no error to wrap as in attrWidth.
    return setMinSize(value, SizeX);
}

long CViewBasePlacement::attrMinHeight(CAttribute& value) {
    return setMinSize(value, SizeY);
}

long CViewBasePlacement::attrMaxWidth(CAttribute& value) {
    setMaxSize(value, SizeX);
    return 0;
}

long CViewBasePlacement::attrMaxHeight(CAttribute& value) {
    setMaxSize(value, SizeY);
    return 0;
}

long CViewBasePlacement::attrCompactWidth(CAttribute& value) {
    // "auto" makes no call, so a compact size that was set earlier stays in force.
    if (value.getString() != names::SizeAuto) viewArea->setCompactSizeX(applyScale(readNumber(value, 0.0)));
    return 0;
}

long CViewBasePlacement::attrCompactHeight(CAttribute& value) {
    if (value.getString() != names::SizeAuto) viewArea->setCompactSizeY(applyScale(readNumber(value, 0.0)));
    return 0;
}

// --- Scrolling ---

long CViewBasePlacement::attrMinRatioX(CAttribute& value) {
    // The ratio has no unit and is passed on without the visual scale. A value that gives no
    // number falls back to the area's own default.
    viewArea->setVirtualMinRatioX(value.getDouble(CViewArea::DefaultMinRatio));
    return 0;
}

long CViewBasePlacement::attrMinRatioY(CAttribute& value) {
    viewArea->setVirtualMinRatioY(value.getDouble(CViewArea::DefaultMinRatio));
    return 0;
}

long CViewBasePlacement::attrOffsetX(CAttribute& value) {
    // The offset is handed over as given, unlike the scroller sizes below, which go through
    // applyScale.
    viewArea->setVirtualOffsetX(value.getDouble(0.0));
    return 0;
}

long CViewBasePlacement::attrOffsetY(CAttribute& value) {
    viewArea->setVirtualOffsetY(value.getDouble(0.0));
    return 0;
}

long CViewBasePlacement::attrRatioX(CAttribute& value) {
    // Goes through readNumber, so text has to be a number as a whole; otherwise the ratio becomes
    // 1.
    viewArea->setVirtualRatioX(readNumber(value, 1.0));
    return 0;
}

long CViewBasePlacement::attrRatioY(CAttribute& value) {
    viewArea->setVirtualRatioY(readNumber(value, 1.0));
    return 0;
}

long CViewBasePlacement::attrScrollerWidth(CAttribute& value) {
    // A size rather than a ratio, so it has to follow the visual scale like widths and heights.
    viewArea->setScrollerSizeX(applyScale(value.getDouble(0.0)));
    return 0;
}

long CViewBasePlacement::attrScrollerHeight(CAttribute& value) {
    viewArea->setScrollerSizeY(applyScale(value.getDouble(0.0)));
    return 0;
}

// --- Borders ---

long CViewBasePlacement::attrInnerBorder(CAttribute& value) {
    double left, top, right, bottom;
    // Inner borders are scaled and rounded to whole values. If the text breaks off at a syntax
    // error, the sides read up to there are still applied.
    convertStringToBorders(value.getString(), left, top, right, bottom, true, true);
    double oldLeft, oldTop, oldRight, oldBottom;
    viewArea->getInnerBorder(oldLeft, oldTop, oldRight, oldBottom);
    CViewArea& area = *viewArea;
    // The old borders decide the order, so that the sum of left and right never exceeds, beyond
    // DBL_EPSILON, the larger of the old and new sums. Going from left 0, right 10 to left 10,
    // right 0, the right side shrinks first and the sum passes through 0; setting left first would
    // make it 20 for a moment.
    if (right < oldRight - DBL_EPSILON) {
        area.setInnerBorderRight(right);
        area.setInnerBorderLeft(left);
    } else {
        area.setInnerBorderLeft(left);
        area.setInnerBorderRight(right);
    }
    // The same rule for the vertical axis, decided on its own: a shrinking bottom border goes
    // before the top one.
    if (bottom < oldBottom - DBL_EPSILON) {
        area.setInnerBorderBottom(bottom);
        area.setInnerBorderTop(top);
    } else {
        area.setInnerBorderTop(top);
        area.setInnerBorderBottom(bottom);
    }
    return 0;
}

long CViewBasePlacement::attrOuterBorder(CAttribute& value) {
    double left, top, right, bottom;
    // Uses the same syntax, scaling and rounding as the inner border, but the order of the sides
    // is fixed and the old values are not consulted.
    convertStringToBorders(value.getString(), left, top, right, bottom, true, true);
    viewArea->setOuterBorderRight(right);
    viewArea->setOuterBorderBottom(bottom);
    viewArea->setOuterBorderLeft(left);
    viewArea->setOuterBorderTop(top);
    return 0;
}

long CViewBasePlacement::attrSpread(CAttribute& value) {
    double left, top, right, bottom;
    // Spread is scaled but not rounded, so fractions such as 4.5 reach the area, where a border
    // would become 5.
    convertStringToBorders(value.getString(), left, top, right, bottom, false, true);
    viewArea->setSpreadLeft(left);
    viewArea->setSpreadRight(right);
    viewArea->setSpreadTop(top);
    viewArea->setSpreadBottom(bottom);
    return 0;
}

} // namespace zek
