/*
 * Supplies the tags and attribute names for declarations of the process graph: definitions, the
 * links between them, and link and bypass states. Names shared with other declarations, such as
 * "param" and "value", come from CoreNames.h; defining one again here under the same identifier
 * would not compile.
 */
#pragma once
#include "CoreNames.h" // "param", "is-inverted", "value"

namespace zek::names {

// Class tags of the process graph declarations
inline constexpr char TagProcessDef[] = "audio:process-def";
inline constexpr char TagProcessLink[] = "audio:process-link";
inline constexpr char TagProcessBypassState[] = "audio:process-bypass-state";
inline constexpr char TagModNode[] = "audio:modNode";
inline constexpr char TagCoreObject[] = "core:object";

// Attributes of the process definitions
inline constexpr char AttrIsStacked[] = "is-stacked";
inline constexpr char AttrIsSmoothUpdate[] = "is-smooth-update";
inline constexpr char AttrMultibandFreqParam[] = "multiband-freq-param";
inline constexpr char AttrMultibandCountParam[] = "multiband-count-param";
inline constexpr char AttrStackParam[] = "stack-param";
inline constexpr char AttrStackIndexShift[] = "stack-index-shift";
inline constexpr char AttrIsMultiband[] = "is-multiband";
inline constexpr char AttrIsChannelStack[] = "is-channel-stack";
inline constexpr char AttrIsTerminalWhole[] = "is-terminal-whole";
inline constexpr char AttrIsPrototype[] = "is-prototype";
// The text has no hyphen inside "outoforder", although the identifier's capitals suggest one; it
// has to match the declarations character by character.
inline constexpr char AttrIsOutOfOrder[] = "is-outoforder";
inline constexpr char AttrBypassStateId[] = "bypass-state-id";
inline constexpr char AttrIsCompInput[] = "is-comp-input";
inline constexpr char AttrInputComboMode[] = "input-combo-mode";
inline constexpr char AttrIsAutoLinks[] = "is-auto-links";
// This and the next are texts for an attribute's value, unlike their neighbours, which name
// attributes.
inline constexpr char ComboModeAvg[] = "avg";
inline constexpr char ComboModeMax[] = "max";

// Attributes of links, link states and bypass states
inline constexpr char AttrSrc[] = "src";
inline constexpr char AttrDst[] = "dst";
inline constexpr char AttrStateId[] = "state-id";
// One letter apart from the singular above; they are separate attributes, and mixing them up still
// compiles.
inline constexpr char AttrStateIds[] = "state-ids";
inline constexpr char AttrId[] = "id";
inline constexpr char AttrRange[] = "range";
inline constexpr char AttrAndParam[] = "and-param";
inline constexpr char AttrAndRange[] = "and-range";
inline constexpr char AttrAndValue[] = "and-value";

} // namespace zek::names
