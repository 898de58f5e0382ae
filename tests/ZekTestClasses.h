#pragma once
// The class registry of the process, empty for the scope of a test.
#include <algorithm>
#include <vector>

#include "CObject.h"

namespace zek::test {

// The registry in use: 1 for the process's own, a new number for each ScopedClassRegistry.
inline unsigned CurrentClassRegistry = 1;
inline unsigned LastClassRegistry = 1;

// An empty class registry (CObject::Creators) for the scope; at the end the registry before it
// comes back. Tests register the classes they make, and a tag registered by a case that ran before
// neither stands in for a class the case forgot nor makes its own registration fail.
class ScopedClassRegistry {
public:
    ScopedClassRegistry() : outer_(CurrentClassRegistry) {
        saved_ = CObject::Creators;
        CObject::Creators.clear();
        CurrentClassRegistry = ++LastClassRegistry;
    }
    ~ScopedClassRegistry() {
        CObject::Creators = saved_;
        CurrentClassRegistry = outer_;
    }
    ScopedClassRegistry(ScopedClassRegistry const&) = delete;
    ScopedClassRegistry& operator=(ScopedClassRegistry const&) = delete;

private:
    CMap<CString, CObject::CObjectCreator> saved_;
    unsigned outer_;
};

// A helper's mark that it registered its classes, true only in the registries it was set in: a
// ScopedClassRegistry begun after it makes the helper register them again, and the registry
// before the scope still has them when the scope ends.
//   static RegistryMark registered;
//   if (!registered) { registered = true; ...register... }
class RegistryMark {
public:
    explicit operator bool() const {
        return std::find(registries_.begin(), registries_.end(), CurrentClassRegistry) != registries_.end();
    }
    RegistryMark& operator=(bool set) {
        // Scopes nest: registries numbered above the current one have ended.
        std::erase_if(registries_, [](unsigned registry) { return registry >= CurrentClassRegistry; });
        if (set) registries_.push_back(CurrentClassRegistry);
        return *this;
    }

private:
    std::vector<unsigned> registries_;
};

} // namespace zek::test
