// The routing labels of CValueListAudio: how the host's inputs reach the internal
// channels and groups, from the routing parameters and the channel and group names.
#include <cmath>

#include "CErrorCode.h"
#include "CParamGroupSelector.h"
#include "CTextWrapper.h"
#include "CUIParam.h"
#include "CValueListAudio.h"
#include "ListNames.h"
#include "TextNames.h"

// Turns the routing parameters into the strings the list shows, in the shape routingLabelMode_
// selects. Lookup maps are gathered first (muted channels, inputs per channel, pairs, sidechain
// sources), then one walk over the channels builds the labels, and the two group modes finish with
// a pass over the groups met on that walk. The maps live for a single call, so a rebuild starts
// from the current parameter values.
#define SourcePath "UI/CValueListAudio"

namespace zek {

namespace {

using IntList = CArray<int, 32>;

// Rounds to the nearest integer: a stored 1.9999 reads as 2, where a bare cast would give 1.
int valueAt(CUIParam* p, int i) {
    return (int)std::lround(double(p->getRealValue(i, -1)));
}

CString letterOf(int channel) {
    CString s;
    s += (char)('C' + channel);
    return s;
}

// Sources must be valid indexes into names, which the caller ensures by capping its input count.
// Two inputs named A and B give "A+B"; a null list gives an empty string.
CString joinNames(IntList const* sources, CStringList const& names) {
    CString out;
    if (!sources) return out;
    for (int k = 0; k < sources->getCount(); ++k) {
        if (k) out += "+";
        out += names[(*sources)[k]];
    }
    return out;
}

} // namespace

long CValueListAudio::updateRoutingValues(CStringList& list) {
    CUIParam* grouping = slotParam(SlotGrouping);
    CUIParam* groupNames = slotParam(SlotGroupNames);
    CUIParam* inNames = slotParam(SlotInChannelNames);
    CUIParam* inRouting = slotParam(SlotInRouting);
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (!grouping || !inRouting || !client) return 0;
    const int mode = routingLabelMode_;

    // Holds muted channels only, so finding a node is the whole test. An unregistered or inactive
    // mute parameter leaves the map empty and no channel is skipped.
    CMap<int, bool> muted;
    if (CUIParam* mute = activeSlotParam(SlotChannelMute))
        for (int i = 0, n = mute->getElementCount(-1); i < n; ++i)
            if (double(mute->getRealValue(i, -1)) >= 0.5) muted[i] = true;

    CStringList names;
    for (int j = 0; j < client->getInputChannelCount(); ++j) {
        CString name;
        if (inNames) inNames->getStringValue(j, name, 0, -1, 0);
        // The labels are mark-up: a name goes in as written.
        names.add(name.isEmpty() ? CString("?") : CTextWrapper::escapeMarkup(name));
    }
    // Caps the inputs at those that have a name entry, so that joinNames never indexes past names:
    // 8 routing elements with 2 host inputs read only 2.
    int m = inRouting->getElementCount(-1);
    if (names.getCount() < m) m = names.getCount();

    // Inverts the routing. Its values are one-based channels, with 0 for an input that goes
    // nowhere: values 1, 1, 2 give channel 0 the inputs 0 and 1, and channel 1 the input 2.
    CMap<int, IntList> sources;
    for (int j = 0; j < m; ++j) {
        const int k = valueAt(inRouting, j) - 1;
        if (k >= 0) sources[k].add(j);
    }
    auto sourcesOf = [&sources](int i) -> IntList const* {
        auto* node = sources.findNode(i);
        return node ? &node->value : nullptr;
    };

    CMap<int, IntList> pairs;
    CMap<int, int> pairMember; // channel -> pair (first member) or pair + 1000 (second)
    if (CUIParam* ms = activeSlotParam(SlotMsPairs)) {
        for (int i = 0, n = ms->getElementCount(-1); i < n; ++i) {
            const int p = valueAt(ms, i) - 1;
            // A channel without inputs stays out of its pair, which then has one member, fails the
            // count of two below and leaves the partner labelled as a single channel.
            if (p >= 0 && sourcesOf(i)) pairs[p].add(i);
        }
        for (auto const& node : pairs)
            if (node.value.getCount() == 2) {
                pairMember[node.value[0]] = node.key;
                pairMember[node.value[1]] = node.key + 1000;
            }
    }

    CMap<int, int> sidechainOf;
    if (CUIParam* sc = activeSlotParam(SlotSidechain))
        for (int i = 0, n = sc->getElementCount(-1); i < n; ++i) {
            // Unlike the pair and routing values, this one is a zero-based channel; a channel
            // naming itself gets no entry.
            const int s = valueAt(sc, i);
            if (s >= 0 && s != i && sourcesOf(i)) sidechainOf[i] = s;
        }

    const int n = grouping->getElementCount(-1);
    // Adds one entry for every channel, with -1 for those not shown, so that an entry's position
    // remains the channel index.
    if (mode == LabelActiveGroupPerChannel) {
        for (int i = 0; i < n; ++i) {
            const int g = valueAt(grouping, i);
            const bool shown = !muted.findNode(i) && (g == currentGroup_ || isShowAllGroups_) && sourcesOf(i);
            list.add(CString::itos(shown ? g : -1));
        }
        return 0;
    }

    const bool groupModes = mode == LabelActiveGroups || mode == LabelActiveGroupsWithChannels;
    CMap<int, int> groupCounts;
    for (int i = 0; i < n; ++i) {
        if (muted.findNode(i)) continue;
        const int g = valueAt(grouping, i);
        // Merely indexing the map enters the group with a count of 0. LabelActiveGroups lists it
        // on that alone; LabelActiveGroupsWithChannels also needs a labelled channel to raise the
        // count.
        if (groupModes)
            groupCounts[g];
        else if (g != currentGroup_ && !isShowAllGroups_)
            continue;

        CString label;
        auto* member = pairMember.findNode(i);
        if (!member) {
            IntList const* own = sourcesOf(i);
            label = joinNames(own, names);
            if (mode == LabelActiveChannelNames && own)
                for (int k = 0; k < own->getCount(); ++k)
                    list.add(names[(*own)[k]]);
        } else {
            // Undoes the + 1000 marking: 1002 is the second member of pair 2. With inputs A and B
            // the first member reads "m(A & B)" and the second "s(A & B)".
            const int p = member->value % 1000;
            IntList const& pair = pairs[p];
            label = member->value >= 1000 ? "s(" : "m(";
            label += joinNames(sourcesOf(pair[0]), names) + " & " + joinNames(sourcesOf(pair[1]), names) + ")";
        }
        // Unnamed inputs already read "?", so an empty label means the channel has no input at
        // all.
        if (label.isEmpty()) continue;
        if (mode == LabelFull) {
            IntList const* own = sourcesOf(i);
            if (!member && own && own->getCount() >= 2) label = CString("(") + label + ")";
            if (auto* sc = sidechainOf.findNode(i)) {
                const CString scNames = joinNames(sourcesOf(sc->value), names);
                if (!scNames.isEmpty()) label += CString(":sc(") + scNames + ")";
            }
            label += CString("[") + names::MarkupSuperscript + "]" + letterOf(i) + "[" +
                     names::MarkupSuperscriptEnd + "]";
            list.add(label);
        } else if (mode == LabelActiveChannels) {
            list.add(letterOf(i));
        } else if (mode == LabelActiveGroupsWithChannels) {
            ++groupCounts[g];
        }
    }
    if (!groupModes) return 0;

    // The link is made on the first rebuild that needs it, and its result is ignored, so the
    // groups are still listed if it fails.
    if (getBoolAttribute(CString(names::AttrRoutingLabelDisableCurrent)) && !groupSelector_.get())
        linkToGroupSelector();
    // Group colours need a colour-swatch list; the product declares no group colour
    // parameter, so slot 10 is never registered and the names stand alone.
    for (auto const& node : groupCounts) {
        if (mode == LabelActiveGroupsWithChannels && node.value == 0) continue;
        const int g = node.key;
        CString item;
        if (groupNames) groupNames->getStringValue(g, item, 0, -1, 0);
        item = item.isEmpty() ? CString("?") : CTextWrapper::escapeMarkup(item);
        // The one-based group number follows the name, so group 2 called Drums becomes "Drums;3".
        item += CString(";") + CString::itos(g + 1);
        if (g == currentGroup_ && CTextWrapper::getItemEnabled(item)) item = CTextWrapper::DisabledPrefix + item;
        list.add(item);
    }
    return 0;
}

} // namespace zek
