#include "pricepush/log/Tlogger.h"

#include "platform/win/OsError.h"
#include "pricepush/log/LogFolderLock.h"
#include "pricepush/log/LogJournal.h"
#include "pricepush/log/LogText.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace pond::pricepush {

namespace {

// Records wait in memory up to this size before they go to the journal.
const std::size_t kPendingLimit = 64 * 1024;
const char* const kJournalExtension = ".journal";

// Batches without a mark take their fate from the run journals beside the update log's journal.
BatchFate fateIn(const std::string& folder)
{
    return [folder](std::string_view runBatch) { return runJournalBatchFate(folder, runBatch); };
}

LineReader readerOf(win::File& file)
{
    if (!file.rewind())
        win::raiseLastOsError();
    return LineReader([&file](char* buffer, std::size_t size) {
        std::size_t got = 0;
        if (!file.read(buffer, size, got))
            win::raiseLastOsError();
        return got;
    });
}

// True when the day's file holds, from the mark's first byte to its last, exactly the journal's block:
// its window was killed after the block replaced the day's file and before the journal was deleted.
bool blockAlreadyIn(win::File& journal, const std::string& dayFile, const AppendMark& mark)
{
    win::File day = win::File::open(dayFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    std::uint64_t size = 0;
    if (!day || !day.size(size) || size < mark.to || !day.seek(mark.from))
        return false;
    std::uint64_t at = mark.from;
    bool same = true;
    std::vector<char> bytes;
    auto expect = [&](std::string_view text) {
        if (!same)
            return;
        bytes.resize(text.size());
        std::size_t got = 0, total = 0;
        while (total < text.size() && day.read(bytes.data() + total, text.size() - total, got) && got > 0)
            total += got;
        same = total == text.size() && std::string_view(bytes.data(), total) == text;
        at += total;
    };
    const bool settled = replayJournal([&journal] { return readerOf(journal); },
                                       [&](std::string_view line) {
                                           expect(line);
                                           expect("\r\n");
                                       },
                                       fateIn(dayFile.substr(0, dayFile.find_last_of('\\'))));
    return settled && same && at == mark.to && at > mark.from;
}

} // namespace

void (*afterDayFileReplaced)() = nullptr;

namespace {

// Adds the journal's block to the day's file `dayFile`: a new file gets the old file's bytes and the
// block, and then takes the old one's place. True when the block is in the file, or when the journal
// holds nothing to add.
bool appendJournal(win::File& journal, const std::string& dayFile)
{
    const std::string folder = dayFile.substr(0, dayFile.find_last_of('\\'));
    const std::string newFile = dayFile + ".new";
    std::optional<LogFolderLock> lock;
    win::File out;
    std::uint64_t oldSize = 0, written = 0;
    try {
        if (const std::optional<AppendMark> mark = lastAppendMark(readerOf(journal)))
            if (blockAlreadyIn(journal, dayFile, *mark))
                return true;
        auto begin = [&] {
            if (!win::createFolderTree(folder))
                win::raiseLastOsError();
            lock.emplace(folder);
            if (!*lock)
                throw Error("The log folder is locked");
            out = win::File::open(newFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
            if (!out)
                win::raiseLastOsError();
            win::File old = win::File::open(dayFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
            if (!old) {
                if (GetLastError() != ERROR_FILE_NOT_FOUND)
                    win::raiseLastOsError();
                return;
            }
            std::vector<char> buffer(64 * 1024);
            for (std::size_t got = 0;;) {
                if (!old.read(buffer.data(), buffer.size(), got))
                    win::raiseLastOsError();
                if (got == 0)
                    break;
                if (!out.write(std::string_view(buffer.data(), got)))
                    win::raiseLastOsError();
                oldSize += got;
            }
        };
        std::string block;
        const bool settled = replayJournal([&journal] { return readerOf(journal); },
                      [&](std::string_view line) {
                          if (!out)
                              begin();
                          block.append(line);
                          block += "\r\n";
                          if (block.size() >= kPendingLimit) {
                              if (!out.write(block))
                                  win::raiseLastOsError();
                              written += block.size();
                              block.clear();
                          }
                      },
                      fateIn(folder));
        if (!settled)
            return false; // a batch's fate is not known yet: the journal waits for a later recovery
        if (!out)
            return true; // nothing was committed
        if (!out.write(block) || !out.flush())
            win::raiseLastOsError();
        written += block.size();
        out.close();
        // Said before the day's file is replaced, so a kill before the journal is deleted cannot
        // have the block added twice.
        const AppendMark mark{oldSize, oldSize + written};
        if (!journal.seekToEnd() || !journal.write(journalRecord(JournalRecord::Appended, appendMarkText(mark))) ||
            !journal.flush())
            win::raiseLastOsError();
        if (!MoveFileExA(newFile.c_str(), dayFile.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            win::raiseLastOsError();
        if (afterDayFileReplaced)
            afterDayFileReplaced();
        return true;
    } catch (const std::exception&) {
        if (out) {
            out.close();
            DeleteFileA(newFile.c_str());
        }
        return false;
    }
}

// Deletes the journal once its block is in the day's file.
void discardJournal(win::File& journal, const std::string& path)
{
    if (journal.markForDeletion()) {
        journal.close();
        return;
    }
    journal.close();
    DeleteFileA(path.c_str());
}

// A name that sorts in the order journals were made: the day's file, the time, the process.
std::string newJournalName(const std::string& dayFile)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    char unique[40];
    std::snprintf(unique, sizeof unique, ".%08lx%08lx-%08lx", static_cast<unsigned long>(now.dwHighDateTime),
                  static_cast<unsigned long>(now.dwLowDateTime), static_cast<unsigned long>(GetCurrentProcessId()));
    return dayFile + unique + kJournalExtension;
}

} // namespace

std::string logFolder(const std::string& systemFolder) { return systemFolder + "\\logs"; }

Tlogger::Tlogger(const LogPlace& place) { OpenLog(place); }

Tlogger::~Tlogger() { Destroy(); }

void Tlogger::OpenLog(const LogPlace& place)
{
    SYSTEMTIME today;
    GetLocalTime(&today);
    const std::string folder = logFolder(place.systemFolder);
    dir_ = folder + "\\" + logFileName(Date{today.wYear, today.wMonth, today.wDay});

    // A day's file that is there must be one the close can read.
    win::File existing = win::File::open(dir_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!existing && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
        const DWORD code = GetLastError();
        throw Error("The update log " + dir_ + " cannot be read: " + win::systemErrorText(code),
                    win::errorKindOfSystemError(code));
    }
    existing.close();

    if (!win::createFolderTree(folder)) {
        const DWORD code = GetLastError();
        throw JournalError("The update log folder " + folder + " cannot be created: " + win::systemErrorText(code) +
                               ". No item was changed after this message.",
                           win::errorKindOfSystemError(code));
    }
    journalPath_ = newJournalName(dir_);
    journal_ = win::File::open(journalPath_, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW);
    if (!journal_)
        failJournal(GetLastError());

    pending_ += journalRecord(JournalRecord::Header, place.title + logDate() + "     " + logTime());
    pending_ += journalRecord(JournalRecord::Header, place.companyName);
    pending_ += journalRecord(JournalRecord::Header, "By User - " + place.userId);
    pending_ += journalRecord(JournalRecord::Header, " ");
    writePending(false);
}

void Tlogger::failJournal(DWORD code)
{
    failed_ = true;
    pending_.clear();
    throw JournalError("The update log cannot be written (" + journalPath_ + "): " + win::systemErrorText(code) +
                           ". The run has stopped; no item was changed after this message.",
                       win::errorKindOfSystemError(code));
}

void Tlogger::writePending(bool toDisk)
{
    if (failed_)
        throw JournalError("The update log cannot be written (" + journalPath_ + "). The run has stopped.");
    if (!pending_.empty() && !journal_.write(pending_))
        failJournal(GetLastError());
    pending_.clear();
    if (toDisk && !journal_.flush())
        failJournal(GetLastError());
}

void Tlogger::AddLogfile(const std::string& item)
{
    if (failed_)
        writePending(false);
    pending_ += journalRecord(JournalRecord::Line, item);
    batchOpen_ = true;
    if (pending_.size() >= kPendingLimit)
        writePending(false);
}

void Tlogger::batchJournalled(const std::string& runJournal, std::int64_t batch)
{
    if (batchOpen_ && !failed_)
        pending_ += journalRecord(JournalRecord::RunBatch,
                                  runJournal.substr(runJournal.find_last_of("\\/") + 1) + "\t" + std::to_string(batch));
}

void Tlogger::prepareCommit() { writePending(true); }

void Tlogger::committed()
{
    if (batchOpen_)
        pending_ += journalRecord(JournalRecord::Commit);
    batchOpen_ = false;
    // Once written, the record outlives this process; the disk gets it with the next batch.
    writePending(false);
}

void Tlogger::rolledBack()
{
    if (batchOpen_)
        pending_ += journalRecord(JournalRecord::Rollback);
    batchOpen_ = false;
    writePending(false);
}

void Tlogger::note(const std::string& text)
{
    pending_ += journalRecord(JournalRecord::Note, text);
    writePending(true);
}

void Tlogger::Destroy() noexcept
{
    if (!journal_)
        return;
    try {
        // A batch still open here never heard its host commit: it gets no mark, so that only its run
        // journal (named by its J record) can say it was committed, and without one it is dropped.
        if (!failed_)
            writePending(false);
    } catch (const std::exception&) {
    }
    if (appendJournal(journal_, dir_))
        discardJournal(journal_, journalPath_);
    journal_.close();
}

void recoverUpdateLogs(const std::string& systemFolder)
{
    try {
        const std::string folder = logFolder(systemFolder);
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\TU*" + kJournalExtension).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::size_t logEnd = name.find(".log.");
            if (logEnd == std::string::npos)
                continue;
            const std::string path = folder + "\\" + name;
            // A window that is still open holds its journal without sharing it.
            win::File journal = win::File::open(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_EXISTING);
            if (!journal)
                continue;
            if (appendJournal(journal, folder + "\\" + name.substr(0, logEnd + 4)))
                discardJournal(journal, path);
        }
    } catch (const std::exception&) {
        // What cannot be added now stays for the next window.
    }
}

} // namespace pond::pricepush
