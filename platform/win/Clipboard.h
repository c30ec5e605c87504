#pragma once
// The clipboard and the global memory blocks it trades in: one owner per handle kind.
#include "Handle.h"

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace pond::win {

struct GlobalMemoryTraits {
    using Type = HGLOBAL;
    static Type null() { return nullptr; }
    static void release(Type memory) { GlobalFree(memory); }
};

// A movable global block we own until it is handed to the clipboard.
class GlobalMemory {
public:
    // Raises OsError when the block cannot be had. The bytes are copied in and a zero byte appended.
    static GlobalMemory withText(std::string_view bytes);

    HGLOBAL get() const { return memory_.get(); }
    HGLOBAL release() { return memory_.release(); }

private:
    explicit GlobalMemory(HGLOBAL memory) : memory_(memory) {}
    UniqueHandle<GlobalMemoryTraits> memory_;
};

// A global block locked for as long as the object lives. The block itself belongs to someone else.
class GlobalLock {
public:
    explicit GlobalLock(HGLOBAL memory);
    ~GlobalLock();
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;

    explicit operator bool() const { return data_ != nullptr; } // false: the lock failed
    void* data() const { return data_; }
    // The whole block, as far as the system says it reaches (a block may be larger than asked for).
    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    HGLOBAL memory_;
    void* data_;
    std::size_t size_ = 0;
};

// The clipboard, open for as long as the object lives.
class ClipboardSession {
public:
    // Raises OsError when another window holds the clipboard open.
    explicit ClipboardSession(HWND owner);
    ~ClipboardSession();
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;

    bool holds(UINT format) const { return IsClipboardFormatAvailable(format) != FALSE; }
    HANDLE data(UINT format) const { return GetClipboardData(format); } // owned by the clipboard
    void empty();                                                       // raises OsError
    // The clipboard takes the block over; raises OsError (the block then stays ours and is freed).
    void place(UINT format, GlobalMemory memory);
};

} // namespace pond::win
