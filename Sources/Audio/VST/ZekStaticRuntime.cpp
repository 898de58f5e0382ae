// Built into every plug-in bundle, which links the C++ runtime statically (see ZekVst3Bundle.cmake).
// The runtime keeps an emergency pool for exceptions thrown when memory runs out, allocated when
// the module loads and never freed; with the runtime inside the module, each load and unload by a
// host (scanners do it for every plug-in) would leave the pool behind. Its own release hook, made
// for memory checkers, frees it as the module's last static goes.

namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct RuntimePoolRelease {
    ~RuntimePoolRelease() { __gnu_cxx::__freeres(); }
};

// Constructed before, so destroyed after, every other static of the module.
__attribute__((init_priority(101))) RuntimePoolRelease TheRuntimePoolRelease;

} // namespace
