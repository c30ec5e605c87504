#include "Library.h"

namespace pond::win {

Library Library::load(const std::string& fileName)
{
    // No "insert disk" or "entry point not found" boxes for a library that is missing or broken.
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(fileName.c_str());
    DWORD error = GetLastError();
    SetErrorMode(previous);
    SetLastError(error);
    return Library(module);
}

FARPROC Library::findAddress(const char* exportName) const
{
    if (!module_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return GetProcAddress(module_.get(), exportName);
}

} // namespace pond::win
