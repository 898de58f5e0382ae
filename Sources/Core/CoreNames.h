#pragma once

namespace zek::names {

// Class tags
inline constexpr char TagObject[] = "core:object";
inline constexpr char TagShortcut[] = "core:shortcut";
// Tags of resource elements that are no classes: creating them logs nothing.
inline constexpr char TagTemplate[] = "template";
inline constexpr char TagContent[] = "content";

// Attribute names
inline constexpr char AttrFullName[] = "full-name";
inline constexpr char AttrTarget[] = "target";
inline constexpr char AttrScheme[] = "scheme";
// Used alike by audio and user-interface declarations
inline constexpr char AttrParam[] = "param";
inline constexpr char AttrIndex[] = "index";
inline constexpr char AttrIsInverted[] = "is-inverted";
inline constexpr char AttrValue[] = "value";

// Event names and event argument keys
inline constexpr char EventReleaseChildBridged[] = "release-child-bridged";
inline constexpr char ArgSender[] = "sender";
// What a bridged call carries to find its listener again on the listener's thread.
inline constexpr char ArgListener[] = "listener";
inline constexpr char ArgListenerId[] = "listener-id";
inline constexpr char ArgListenerProc[] = "listener-proc";

// Path prefix of the shared tree
inline constexpr char PathShared[] = "shared::";
inline constexpr int PathSharedLength = sizeof(PathShared) - 1;

} // namespace zek::names
