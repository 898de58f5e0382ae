#pragma once
// Class table rows of the processing modules built in this library.

namespace zek {

// Registers the seven module tags with their factories and registrars, and the filter
// generator classes, once. Start-up only.
long registerAudioModuleClasses();

} // namespace zek
