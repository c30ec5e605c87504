#pragma once
// A dynamically loaded library, freed when its owner lets go of it.
#include "Handle.h"

#include <windows.h>

#include <string>

namespace pond::win {

struct LibraryTraits {
    using Type = HMODULE;
    static Type null() { return nullptr; }
    static void release(Type module) { FreeLibrary(module); }
};

class Library {
public:
    Library() = default;
    // An unloaded library (false) when the file cannot be loaded; GetLastError tells why.
    static Library load(const std::string& fileName);

    explicit operator bool() const { return static_cast<bool>(module_); }
    HMODULE get() const { return module_.get(); }
    void unload() { module_.reset(); }

    // The export, or nullptr (GetLastError set) when the library has none of that name.
    template <class Function>
    Function* find(const char* exportName) const
    {
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(findAddress(exportName)));
    }

private:
    explicit Library(HMODULE module) : module_(module) {}
    FARPROC findAddress(const char* exportName) const;

    UniqueHandle<LibraryTraits> module_;
};

} // namespace pond::win
