/*
 * Makes drive S: run out of space on demand, in one of two ways chosen by the constructor. On a
 * really small file system, leaveFree fills the disk with a ballast file and cuts it back by the
 * bytes to leave. Otherwise the WriteFile imports of the test program and its C runtime are
 * pointed at a counter, which refuses writes once a budget is used up. freeSpace ends either
 * state. The budget and the routing are shared by the whole process, so two disks in the injected
 * form would affect each other.
 */
#include "SmallDisk.h"

#include "platform/core/Errors.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

namespace pond::test {
namespace {

// The budget of the injected full disk: bytes that may still be written, or -1 for no limit.
std::atomic<std::int64_t> budget{-1};

using WriteFileCall = BOOL WINAPI(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
// Set once routing has begun, and so also the mark that it need not be done again.
WriteFileCall* realWriteFile = nullptr;

// Stands in for WriteFile. Console and pipe output is not counted, so the tests can still print
// while the disk is full.
BOOL WINAPI countedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (budget.load() >= 0 && GetFileType(file) == FILE_TYPE_DISK) {
        // A write that does not fit is refused whole and costs nothing: with 100 left, a write of
        // 60 leaves 40, another 60 fails, and a write of 40 still succeeds.
        if (static_cast<std::int64_t>(size) > budget.load()) {
            if (written)
                *written = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        // Overwriting counts like appending, and deleting a file gives nothing back.
        budget -= size;
    }
    return realWriteFile(file, data, size, written, overlapped);
}

// Points every loaded module's import of WriteFile at the counter: the add-on's code, SQLite and the
// zip reader are linked into the test program, and the C runtime writes for its streams.
int routeImports(BYTE* base, void* target)
{
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return 0;
    int routed = 0;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name; ++entry) {
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk); slot->u1.Function; ++slot) {
            // Slots are matched by the address the loader put in them, not by the import's name.
            if (reinterpret_cast<void*>(slot->u1.Function) != target)
                continue;
            DWORD old = 0;
            // The import table may be read-only, so the slot is made writable for the change and
            // then gets its old protection back.
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
            slot->u1.Function = reinterpret_cast<decltype(slot->u1.Function)>(&countedWriteFile);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
            ++routed;
        }
    }
    return routed;
}

void routeWriteFile()
{
    if (realWriteFile)
        return;
    auto* target = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile"));
    // Must be set before the first slot is changed, since the counter calls through it from then
    // on.
    realWriteFile = reinterpret_cast<WriteFileCall*>(target);
    int routed = routeImports(reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr)), target);
    if (routed == 0)
        throw Error("WriteFile is not among the test program's imports");
    for (const char* runtime : {"msvcrt.dll", "ucrtbase.dll"})
        if (HMODULE module = GetModuleHandleA(runtime))
            routeImports(reinterpret_cast<BYTE*>(module), target);
}

void writeAll(HANDLE file, const std::vector<char>& chunk, std::uint64_t& total)
{
    DWORD written = 0;
    // Ends at the first write that fails or comes up short. Full chunks are added in the loop, and
    // the last partial count after it.
    while (WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) && written == chunk.size())
        total += written;
    total += written;
}

} // namespace

SmallDisk::SmallDisk(Form form)
{
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA(root().c_str(), &available, &total, &free))
        throw Error("Drive S: is not mapped: the full-disk tests need the small_disk fixture");
    // The limit is 64 MiB. On a larger S: the small file system form is not available, while the
    // injected form is available either way.
    const bool small = total.QuadPart <= 64ull << 20;
    real_ = form == Form::SmallFileSystem && small;
    available_ = form == Form::InjectedFailures || small;
    ballast_ = root() + "ballast.bin";
    if (!real_)
        routeWriteFile();
    // Clears a ballast file or budget that an earlier disk left behind.
    freeSpace();
}

SmallDisk::~SmallDisk()
{
    try {
        freeSpace();
    } catch (...) {
    }
}

void SmallDisk::leaveFree(std::uint64_t bytes)
{
    if (!real_) {
        budget = static_cast<std::int64_t>(bytes);
        return;
    }
    // CREATE_ALWAYS empties an earlier ballast, so a second call measures the disk afresh.
    HANDLE file = CreateFileA(ballast_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Error("Cannot create " + ballast_);
    // Everything the disk takes, then back by the bytes to leave: a file cut short gives its pages back.
    std::uint64_t size = 0;
    // The smaller chunks fill the gap that the larger ones no longer fit into.
    for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{512}})
        writeAll(file, std::vector<char>(chunk, 'b'), size);
    LARGE_INTEGER end{};
    // If 1000000 bytes were taken and 4096 are to stay free, the ballast is cut to 995904. If
    // fewer were taken than asked for, it becomes empty.
    end.QuadPart = static_cast<LONGLONG>(size > bytes ? size - bytes : 0);
    const bool cut = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!cut)
        throw Error("Cannot cut " + ballast_ + " short");
}

void SmallDisk::freeSpace()
{
    budget = -1;
    if (real_)
        DeleteFileA(ballast_.c_str());
}

std::uint64_t folderSize(const std::string& folder)
{
    std::uint64_t size = 0;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::string name = found.cFileName;
        // Following these two entries would make the recursion go round in the same folders.
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            size += folderSize(folder + "\\" + name);
        else
            size += (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return size;
}

namespace {
void collectFiles(const std::string& folder, const std::string& prefix, std::set<std::string>& files)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            collectFiles(folder + "\\" + name, prefix + name + "\\", files);
        else
            files.insert(prefix + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
} // namespace

// Paths are relative to the folder and sorted by the set, so two stores in different places give
// equal text when they hold the same file names. Empty folders do not show, and a missing folder
// gives an empty list.
std::string listFiles(const std::string& folder)
{
    std::set<std::string> files;
    collectFiles(folder, "", files);
    std::string list;
    for (const std::string& file : files)
        list += file + "\n";
    return list;
}

} // namespace pond::test
