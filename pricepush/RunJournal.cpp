/*
 * Turns each field change and row creation of a run into an escaped text record and gets it onto
 * the disk before the host batch commits. RecordingLog passes changes to its RunJournal, which
 * formats them, gathers them in memory and writes them through a DurableFile made at the first
 * record. A batch runs from its first record to committed or rolledBack, with prepareCommit called
 * before the host commit; batchOpen_ tells whether an end record is still owed. journalValue and
 * journalLine are undone by valueOfJournal and journalFields, so each pair must change together.
 */
#include "pricepush/RunJournal.h"

#include "platform/core/Paths.h"
#include "pricepush/LogJournal.h"

#include <filesystem>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pond::pricepush {

namespace {

// Records wait in memory up to this size before they go to the file.
const std::size_t kPendingLimit = 64 * 1024;

// Both calls fill the caller's struct, not a shared static one, so threads cannot overwrite each
// other's result; they take their arguments in opposite order.
std::tm localTime(std::time_t seconds)
{
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    return parts;
}

long processId()
{
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

// "20261224-174012.345-1f2c-1.run": sorts in the order the runs began.
std::string newRunFileName()
{
    // Counts up across the process, so two journals begun in the same millisecond still get
    // different names.
    static std::atomic<int> sequence{0};
    const auto now = std::chrono::system_clock::now();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm parts = localTime(std::chrono::system_clock::to_time_t(now));
    char name[80];
    // tm_year counts from 1900 and tm_mon from 0. The process number is padded to eight hex
    // digits: process 7980 appears as 00001f2c.
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.%03d-%08lx-%d.run", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(milliseconds), processId(), ++sequence);
    return name;
}

} // namespace

std::string localTimeStamp()
{
    const std::tm parts = localTime(std::time(nullptr));
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string runJournalFolder(const std::string& systemFolder) { return inLogFolder(systemFolder, "logs"); }

std::string inLogFolder(const std::string& folder, const std::string& name)
{
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

// The leading tag keeps look-alikes apart: the text "-" is written "s-", while a bare "-" is the
// empty value.
std::string journalValue(const db::Value& value)
{
    if (const double* number = std::get_if<double>(&value)) {
        char text[40];
        // Seventeen significant digits bring back the same double: 0.1 is written
        // f0.10000000000000001.
        std::snprintf(text, sizeof text, "f%.17g", *number);
        return text;
    }
    if (const std::int64_t* integer = std::get_if<std::int64_t>(&value))
        return "i" + std::to_string(*integer);
    if (const std::string* text = std::get_if<std::string>(&value))
        return "s" + *text;
    return "-";
}

db::Value valueOfJournal(std::string_view text)
{
    // An empty field reads like "-", and so does an unknown tag below. Negative numbers are not
    // caught here, since their tag comes first: "i-5" gives -5.
    if (text.empty() || text[0] == '-')
        return {};
    const std::string rest(text.substr(1));
    switch (text[0]) {
    case 'f': return std::strtod(rest.c_str(), nullptr);
    case 'i': return static_cast<std::int64_t>(std::strtoll(rest.c_str(), nullptr, 10));
    case 's': return rest;
    }
    return {};
}

std::string journalLine(const std::vector<std::string_view>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        for (char c : fields[i]) {
            switch (c) {
            case '\t': line += "\\t"; break;
            case '\r': line += "\\r"; break;
            case '\n': line += "\\n"; break;
            case '\\': line += "\\\\"; break;
            default: line += c;
            }
        }
    }
    line += '\n';
    return line;
}

std::vector<std::string> journalFields(std::string_view line)
{
    // Cuts raw line ends only; an escaped one ends in the letter n or r and stays.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            // Taking both characters at once keeps an escaped backslash from starting another
            // escape: two backslashes and an n give a backslash and the letter n, not a line end.
            // A lone backslash at the end of the line is kept.
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// --- DurableFile

DurableFile::DurableFile(std::string path, bool createNew) : path_(std::move(path))
{
    // A new file's name is unique to its process; appending keeps what an earlier writer left.
    file_ = std::fopen(path_.c_str(), createNew ? "wb" : "ab");
    // fail throws out of the constructor, so no DurableFile exists with a null file_ and the other
    // methods use it unchecked.
    if (!file_)
        fail(std::strerror(errno));
}

DurableFile::~DurableFile()
{
    if (file_)
        std::fclose(file_);
}

void DurableFile::fail(const std::string& what)
{
    throw JournalError("The run's journal cannot be written (" + path_ + "): " + what +
                       ". The run has stopped; no item was changed after this message.");
}

void DurableFile::write(std::string_view bytes)
{
    // A short count is a failure. The bytes may still sit in the C library's buffer, so success
    // here says nothing about the disk.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail(std::strerror(errno));
}

void DurableFile::flush()
{
    if (std::fflush(file_) != 0)
        fail(std::strerror(errno));
}

void DurableFile::sync()
{
    // The system call below covers only what the system has received, so the C library's buffer
    // must be emptied first.
    flush();
#ifdef _WIN32
    if (_commit(_fileno(file_)) != 0)
        fail(std::strerror(errno));
#else
    if (fsync(fileno(file_)) != 0)
        fail(std::strerror(errno));
#endif
}

// --- RunJournal

RunJournal::RunJournal(std::string logFolder, RunIdentity identity)
    : folder_(std::move(logFolder)), identity_(std::move(identity))
{
}

RunJournal::~RunJournal()
{
    try {
        if (batchOpen_)
            committed();
        flushPending(false);
    } catch (const std::exception&) {
        // What could not be written stays out; the batch it describes was committed already.
    }
}

void RunJournal::add(std::string record)
{
    // If the file cannot be created, the exception leaves file_ null and batchOpen_ unchanged, and
    // the record is not kept.
    if (!file_) {
        const PushChoices& c = identity_.choices;
        const std::string updateRG = std::to_string(c.UpdateRG), itemPrice = std::to_string(c.ItemPrice),
                          vendor = std::to_string(c.RGVendor);
        std::error_code ignored; // a folder that cannot be made fails the file's creation
        std::filesystem::create_directories(ansiPath(folder_), ignored);
        file_ = std::make_unique<DurableFile>(inLogFolder(folder_, newRunFileName()), true);
        pending_ = journalLine({"P", "1", identity_.started, identity_.user, identity_.company, identity_.dataLocation,
                                identity_.updateMode ? "U" : "N", updateRG, itemPrice, vendor, c.costMethodText}) +
                   pending_;
    }
    pending_ += record;
    batchOpen_ = true;
    // This write only bounds the memory used; the sync is left to prepareCommit.
    if (pending_.size() >= kPendingLimit)
        flushPending(false);
}

void RunJournal::fieldChanged(const HostRow& row, const std::string& field, const db::Value& oldValue,
                              const db::Value& newValue)
{
    // The views on the temporary strings from journalValue stay valid because journalLine copies
    // their characters within this same expression.
    add(journalLine({"F", row.table, row.itemcode, row.supplier, field, journalValue(oldValue), journalValue(newValue)}));
}

void RunJournal::rowCreated(const HostRow& row) { add(journalLine({"N", row.table, row.itemcode, row.supplier})); }

void RunJournal::flushPending(bool toDisk)
{
    if (!file_)
        return;
    // Handed to the system at least, so the records outlive a killed process.
    file_->write(pending_);
    pending_.clear();
    // Runs even when pending_ was empty: add may have written the batch's records at the size
    // limit without a sync, and prepareCommit must still put them on the disk.
    toDisk ? file_->sync() : file_->flush();
}

void RunJournal::prepareCommit() { flushPending(true); }

void RunJournal::committed()
{
    // A batch without records gets no C. The C record is flushed but not synced, so a power loss
    // can leave a committed batch looking open.
    if (!batchOpen_)
        return;
    pending_ += journalLine({"C"});
    batchOpen_ = false;
    flushPending(false);
}

// Records of the batch may already be in the file and are not taken out; the R after them marks
// them as undone.
void RunJournal::rolledBack()
{
    if (!batchOpen_)
        return;
    pending_ += journalLine({"R"});
    batchOpen_ = false;
    flushPending(false);
}

// --- RecordingLog

RecordingLog::RecordingLog(std::string logFolder, RunIdentity identity, std::function<ChangeLog&()> lines,
                           std::function<ChangeLog*()> existingLines)
    : journal_(std::move(logFolder), std::move(identity)), lines_(std::move(lines)),
      existingLines_(std::move(existingLines))
{
}

void RecordingLog::prepareCommit()
{
    // If the journal raises, the update log is not told and the exception reaches the caller
    // before it can commit.
    journal_.prepareCommit();
    if (ChangeLog* lines = existingLines_())
        lines->prepareCommit();
}

void RecordingLog::committed()
{
    journal_.committed();
    if (ChangeLog* lines = existingLines_())
        lines->committed();
}

void RecordingLog::rolledBack()
{
    journal_.rolledBack();
    if (ChangeLog* lines = existingLines_())
        lines->rolledBack();
}

} // namespace pond::pricepush
