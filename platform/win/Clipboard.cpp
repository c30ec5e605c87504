/*
 * Wraps global memory and the clipboard so that destructors undo a lock and close the clipboard,
 * also when an error is raised halfway. To publish text, open a session, call empty, then place a
 * block made by withText.
 */
#include "Clipboard.h"

#include "OsError.h"

#include <cstring>

namespace pond::win {

GlobalMemory GlobalMemory::withText(std::string_view bytes)
{
    // One extra byte holds the terminator, so "abc" asks for 4 bytes; the clipboard requires a
    // movable block.
    GlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1));
    if (!block.get())
        raiseLastOsError();
    GlobalLock lock(block.get());
    if (!lock)
        raiseLastOsError();
    char* target = static_cast<char*>(lock.data());
    std::memcpy(target, bytes.data(), bytes.size());
    target[bytes.size()] = '\0';
    return block;
}

GlobalLock::GlobalLock(HGLOBAL memory) : memory_(memory), data_(memory ? ::GlobalLock(memory) : nullptr)
{
    if (data_)
        size_ = GlobalSize(memory_);
}

GlobalLock::~GlobalLock()
{
    if (data_)
        GlobalUnlock(memory_);
}

ClipboardSession::ClipboardSession(HWND owner)
{
    if (!OpenClipboard(owner))
        raiseLastOsError();
}

ClipboardSession::~ClipboardSession() { CloseClipboard(); }

void ClipboardSession::empty()
{
    if (!EmptyClipboard())
        raiseLastOsError();
}

void ClipboardSession::place(UINT format, GlobalMemory memory)
{
    if (!SetClipboardData(format, memory.get()))
        raiseLastOsError();
    // After success the system owns the block, so ownership is given up here, and not before the
    // call has succeeded.
    memory.release();
}

} // namespace pond::win
