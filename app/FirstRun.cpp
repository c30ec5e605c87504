#include "FirstRun.h"

#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/Paths.h"
#include "platform/win/File.h"
#include "platform/win/OsError.h"
#include "platform/win/Registry.h"
#include "platform/zip/ZipArchive.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pond::app {

namespace {

const char* const kDictionaryFile = "file.ddf";

std::string storeFolder(const std::string& dataLocation) { return dataLocation + "\\PVData\\TRData"; }

void createFolderTree(const std::string& path)
{
    for (size_t i = 0; i <= path.size(); ++i) {
        if ((i != path.size() && path[i] != '\\') || i <= 2)
            continue;
        const std::string folder = path.substr(0, i);
        if (folderExists(folder))
            continue;
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw Error("Cannot create the folder " + folder + ": " + win::OsError(GetLastError()).what());
    }
    if (!folderExists(path))
        throw Error("Cannot create the folder " + path);
}

bool isDictionaryFile(const std::string& name)
{
    return name.size() == std::char_traits<char>::length(kDictionaryFile) &&
           lstrcmpiA(name.c_str(), kDictionaryFile) == 0;
}

// Moves the unpacked files into the store: files the store already has stay as they are, the
// dictionary file comes last.
void moveIntoStore(std::vector<std::string> names, const std::string& unpacked, const std::string& store)
{
    std::stable_partition(names.begin(), names.end(), [](const std::string& name) { return !isDictionaryFile(name); });
    for (const std::string& name : names) {
        if (name.empty() || name.back() == '/' || name.back() == '\\')
            continue; // folders come with their files
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '/', '\\');
        const std::string from = unpacked + "\\" + relative, to = store + "\\" + relative;
        if (size_t slash = to.find_last_of('\\'); slash > store.size())
            createFolderTree(to.substr(0, slash));
        if (pathKind(to) != PathKind::missing)
            continue;
        if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
            throw Error("Cannot move " + from + " to " + to + ": " + win::OsError(GetLastError()).what());
    }
}

void removeFolder(const std::string& folder) noexcept
{
    std::error_code ignored;
    std::filesystem::remove_all(ansiPath(folder), ignored);
}

void unpackArchive(const std::string& archive, const std::string& store)
{
    // Beside the store, so moving in stays on the same drive; an earlier attempt's leftovers go first.
    const std::string unpacked = store + ".unpacking";
    removeFolder(unpacked);
    createFolderTree(unpacked);
    try {
        moveIntoStore(zip::extractAll(archive, unpacked), unpacked, store);
    } catch (...) {
        removeFolder(unpacked);
        throw;
    }
    removeFolder(unpacked);
}

// Workstations that start the add-on for the first time at once must not unpack into one folder
// side by side: only one creates the store. It holds this lock, a file beside the store opened
// without sharing (gone when it is closed, also when the process is killed), while it unpacks; the
// others wait for it, then find the store made.
class CreationLock {
public:
    explicit CreationLock(const std::string& path)
    {
        constexpr int kWaitMs = 60000, kStepMs = 100;
        for (int waited = 0;; waited += kStepMs) {
            file_ = win::File::open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
            if (file_)
                return;
            const DWORD error = GetLastError();
            if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
                throw Error("Cannot create " + path + ": " + win::OsError(error).what());
            if (waited >= kWaitMs)
                throw Error("Another workstation has been creating the add-on's data files for a minute and has not "
                            "finished (" + path + " is in use)");
            Sleep(kStepMs);
        }
    }

private:
    win::File file_;
};

void writeVersionFile(const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw Error("Cannot write " + path);
    bool written = std::fputs("8.3.0\r\n", out) >= 0;
    if (std::fclose(out) != 0 || !written)
        throw Error("Cannot write " + path);
}

} // namespace

bool privateStoreMissing(const std::string& dataLocation)
{
    return pathKind(AddBackSlash(dataLocation) + "PVData\\TRData\\File.DDF") == PathKind::missing;
}

void layDownPrivateStore(const FirstRunPaths& paths)
{
    const std::string& data = paths.dataLocation;
    const std::string misc = paths.systemDir + "\\MISC";
    if (!folderExists(misc))
        throw Error("The folder " + misc + " does not exist");
    const std::string store = storeFolder(data);
    createFolderTree(store);
    if (!data.empty() && pathKind(store + "\\" + kDictionaryFile) == PathKind::missing) {
        CreationLock creating(store + ".creating");
        // Another workstation may have made the store while this one waited.
        if (pathKind(store + "\\" + kDictionaryFile) == PathKind::missing) {
            unpackArchive(misc + "\\TREpdata.epd", store);
            messages().note("Data File creation was successful");
        }
    }
    try {
        win::RegistryKey alias = win::RegistryKey::createCurrentUser("\\SOFTWARE\\Titan\\Btrieve\\Aliases\\KatlexData");
        alias.writeString("PhysicalName", data + "\\PvData\\TRdata");
    } catch (...) {
        // The alias only helps other tools find the store; the add-on does not need it.
    }
    writeVersionFile(data + "\\PvData\\TRdata\\db.ver");
}

} // namespace pond::app
