/*
 * Supplies the strings that tie the preset manager and the quick preset selector to their mark-up,
 * commands and file dialogs. Loading and saving use families of related names: a plain command, a
 * "perform-" form, an "on-" dialog result and, for the manager, an "error-" message. The constants
 * are plain character arrays without logic, so they must be compared by content; == on two arrays
 * compares addresses.
 */
#pragma once
// Names of the preset manager windows: attributes, events and the commands the
// windows answer.

namespace zek::names {

inline constexpr char TagPresetManager[] = "ui:preset-manager";

inline constexpr char AttrBankListPath[] = "bank-list-path";
inline constexpr char AttrPresetListPath[] = "preset-list-path";
inline constexpr char AttrBankButtonsPath[] = "bank-buttons-path";
inline constexpr char AttrPresetButtonsPath[] = "preset-buttons-path";
// Written without hyphens, as is "defpresetname", unlike the neighbouring attributes; a lookup by
// text needs exactly this spelling.
inline constexpr char AttrDefBankName[] = "defbankname";
inline constexpr char AttrDefPresetName[] = "defpresetname";
inline constexpr char AttrFilenamePrefix[] = "filename-prefix";
inline constexpr char AttrPresetIdCompat[] = "preset-id-compat";

// Commands of the window buttons
inline constexpr char EventBankAdd[] = "bank-add";
inline constexpr char EventBankCanRename[] = "bank-can-rename";
inline constexpr char EventBankDelete[] = "bank-delete";
inline constexpr char EventBankLoad[] = "bank-load";
inline constexpr char EventBankRename[] = "bank-rename";
inline constexpr char EventBankSave[] = "bank-save";
// The "perform-" names are distinct strings from the plain commands: "bank-load" and
// "perform-bank-load" can have separate handlers, so sending one does not reach a handler
// registered for the other.
inline constexpr char EventPerformBankLoad[] = "perform-bank-load";
inline constexpr char EventPerformBankSave[] = "perform-bank-save";
inline constexpr char EventPerformPresetLoad[] = "perform-preset-load";
inline constexpr char EventPerformPresetSave[] = "perform-preset-save";
inline constexpr char EventPresetActivate[] = "preset-activate";
inline constexpr char EventPresetAdd[] = "preset-add";
inline constexpr char EventPresetCanRename[] = "preset-can-rename";
inline constexpr char EventPresetDelete[] = "preset-delete";
inline constexpr char EventPresetLoad[] = "preset-load";
inline constexpr char EventPresetRename[] = "preset-rename";
// Presets have replace, activate, set-default and update commands with no bank counterpart here,
// so a bank name cannot be formed by swapping the prefix.
inline constexpr char EventPresetReplace[] = "preset-replace";
inline constexpr char EventPresetSave[] = "preset-save";
inline constexpr char EventPresetSetDefault[] = "preset-set-default";
inline constexpr char EventPresetUpdate[] = "preset-update";
inline constexpr char ArgIsInsert[] = "is-insert";

// Result events of the file dialog, and their arguments
inline constexpr char EventOnBankLoad[] = "on-bank-load";
inline constexpr char EventOnBankSave[] = "on-bank-save";
inline constexpr char EventOnPresetLoad[] = "on-preset-load";
inline constexpr char EventOnPresetSave[] = "on-preset-save";
// These two strings equal ArgDialogFilename and ArgDialogPath of the curve editor's names; the
// identifiers differ, so both headers can be included together in one namespace.
inline constexpr char ArgFilename[] = "filename";
inline constexpr char ArgPath[] = "path";
inline constexpr char DefPathBank[] = "defpath-bank";
inline constexpr char DefPathPreset[] = "defpath-preset";

// Commands the window answers with a message
inline constexpr char CommandErrorBankLoad[] = "error-bank-load";
inline constexpr char CommandErrorBankSave[] = "error-bank-save";
inline constexpr char CommandErrorPresetLoad[] = "error-preset-load";
inline constexpr char CommandErrorPresetSave[] = "error-preset-save";
// Has no bank counterpart, unlike the load and save errors above.
inline constexpr char CommandErrorPresetType[] = "error-preset-type";

// The buttons under the button paths
inline constexpr char ButtonAdd[] = "add";
inline constexpr char ButtonDelete[] = "delete";
inline constexpr char ButtonReplace[] = "replace";
inline constexpr char ButtonLoad[] = "load";
inline constexpr char ButtonSave[] = "save";
inline constexpr char ButtonActivate[] = "activate";
inline constexpr char ButtonSetDefault[] = "set-default";

// The local item of the lists' selection ('dstr')
inline constexpr char PresetManagerSelectionItem[] = "preset-manager-selection";

// The quick preset selector: its attributes, commands and the item attributes its
// popup returns
inline constexpr char TagQuickPresetSelector[] = "ui:quick-preset-selector";
inline constexpr char AttrForcedTitle[] = "forced-title";
inline constexpr char AttrForcedTitleFilter[] = "forced-title-filter";
inline constexpr char AttrPresetFileExt[] = "preset-file-ext";
inline constexpr char AttrPresetFileDescr[] = "preset-file-descr";
inline constexpr char AttrPresetFileDefpath[] = "preset-file-defpath";
// The leading dot is part of the string, as in the child paths of the other name headers; dropping
// it changes what is looked up.
inline constexpr char UIParamTitle[] = ".ui-param-title";
// The word order is reversed from the manager's "preset-load", which keeps the selector's commands
// apart from the manager's. The same holds for the save, "perform-" and "on-" forms.
inline constexpr char EventLoadPreset[] = "load-preset";
inline constexpr char EventSavePreset[] = "save-preset";
inline constexpr char EventPerformLoadPreset[] = "perform-load-preset";
inline constexpr char EventPerformSavePreset[] = "perform-save-preset";
inline constexpr char EventOnLoadPreset[] = "on-load-preset";
inline constexpr char EventOnSavePreset[] = "on-save-preset";
inline constexpr char ArgSelectedList[] = "selected-list";
inline constexpr char ArgSelectedIndex[] = "selected-index";
inline constexpr char SelectedListMain[] = "preset-list";
// Begins with the whole of SelectedListMain, so a prefix test for "preset-list" would also accept
// this value; compare the full text.
inline constexpr char SelectedListUser[] = "preset-list-user";

} // namespace zek::names
