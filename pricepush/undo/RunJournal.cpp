/*
 * Writes the undo journal of a push run as tab-separated text records, and supplies the encoding,
 * the file naming and the held file that it rests on. RecordingLog takes the changes and passes
 * them to RunJournal, which gathers encoded records in memory and creates its DurableFile at the
 * first one. A batch goes through a fixed order: its records, prepareCommit to force them to disk,
 * the host's commit or rollback, then committed or rolledBack to append the mark. RecordingLog
 * takes the update log through the same steps, after the journal each time.
 */
#include "pricepush/undo/RunJournal.h"

#include "platform/core/HeldFile.h"
#include "platform/core/Paths.h"
#include "pricepush/log/LogJournal.h"

#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pond::pricepush {

namespace {

// Records wait in memory up to this size before they go to the file.
const std::size_t kPendingLimit = 64 * 1024;

std::tm localTime(std::time_t seconds)
{
    // The two platform calls take their arguments in opposite order; both fill this local struct
    // instead of the static one std::localtime shares.
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    return parts;
}

// Names are built and recognised from these two constants, so changing either makes journals
// already in a folder invisible to the sequence search.
const char* const kRunNamePrefix = "run-";
const char* const kRunNameSuffix = ".run";

// "run-0000000042.run": the run's sequence in its folder.
std::string runFileName(std::int64_t sequence)
{
    char name[40];
    // Zero-padded to ten digits because runSequenceOfName accepts exactly ten: 42 becomes
    // "run-0000000042.run".
    std::snprintf(name, sizeof name, "%s%010lld%s", kRunNamePrefix, static_cast<long long>(sequence), kRunNameSuffix);
    return name;
}

// The highest sequence a journal in the folder was made under; 0 when there is none.
std::int64_t highestRunSequence(const std::string& folder)
{
    std::int64_t highest = 0;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing: the loop ends
    // and the highest sequence found so far stands, 0 if none. Names that are not run journals
    // count as 0 and so never raise it.
    for (std::filesystem::directory_iterator it(ansiPath(folder), error), end; !error && it != end; it.increment(error))
        highest = std::max(highest, runSequenceOfName(ansiText(it->path().filename())));
    return highest;
}

} // namespace

// Accepts only the exact shape runFileName writes. "run-0000000042.run" has 4 + 10 + 4 = 18
// characters and gives 42; the same name with ".undo" after it fails the length test and gives 0,
// so an undo's file is not taken for a run.
std::int64_t runSequenceOfName(const std::string& name)
{
    const std::size_t prefix = std::strlen(kRunNamePrefix), suffix = std::strlen(kRunNameSuffix);
    if (name.size() != prefix + 10 + suffix || name.compare(0, prefix, kRunNamePrefix) != 0 ||
        name.compare(prefix + 10, suffix, kRunNameSuffix) != 0)
        return 0;
    std::int64_t sequence = 0;
    for (std::size_t i = prefix; i < prefix + 10; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        // Ten decimal digits stay far below the limit of a 64-bit integer, so this cannot
        // overflow.
        sequence = sequence * 10 + (name[i] - '0');
    }
    return sequence;
}

std::unique_ptr<DurableFile> createRunJournalFile(const std::string& folder, std::int64_t& sequence)
{
    // Two processes (on two workstations, perhaps) that read the same highest sequence both try the
    // next one; the exclusive create lets one of them have it, and the other takes the one after.
    sequence = highestRunSequence(folder);
    for (int attempt = 0;; ++attempt) {
        ++sequence;
        try {
            return std::make_unique<DurableFile>(inLogFolder(folder, runFileName(sequence)), DurableFile::CreateNew);
        } catch (const JournalError&) {
            // Only a name that is already taken is worth another try. If the file does not exist,
            // the failure has another cause, such as a folder that cannot be written, and is
            // raised at once; the attempt limit keeps the loop finite.
            if (attempt >= 1000 || !DurableFile::exists(inLogFolder(folder, runFileName(sequence))))
                throw;
        }
    }
}

std::string localTimeStamp()
{
    const std::tm parts = localTime(std::time(nullptr));
    char text[80];
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025-01.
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

// The leading letter keeps the type: integer 5 is "i5" and text 5 is "s5", while an empty text is
// "s" and no value is "-". Undo compares these values with the host's, so floats get 17
// significant digits, enough to read back the identical double.
std::string journalValue(const db::Value& value)
{
    if (const double* number = std::get_if<double>(&value)) {
        char text[40];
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
    // Only the first character decides, so a text that is itself a dash, written "s-", still comes
    // back as text.
    if (text.empty() || text[0] == '-')
        return {};
    const std::string rest(text.substr(1));
    switch (text[0]) {
    case 'f': return std::strtod(rest.c_str(), nullptr);
    case 'i': return static_cast<std::int64_t>(std::strtoll(rest.c_str(), nullptr, 10));
    case 's': return rest;
    }
    // An unknown tag reads as an empty value, without an error.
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
            // The backslash must be escaped too, or a text holding a backslash followed by t would
            // be read back as a tab.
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
    // Strips only real line ends; a CR or LF belonging to a field is still in its escaped form
    // here.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // Starts with one field, so a blank line yields a single empty field and element 0 can always
    // be read.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            // Any other escaped character stands for itself, which also covers the doubled
            // backslash. A lone backslash at the end of the line is kept as it is by the last
            // branch.
            fields.back() += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// --- DurableFile

DurableFile::DurableFile(std::string path, Opening opening) : path_(std::move(path))
{
    // Tells a file held by another writer, reported as busy, from a failure that errno describes.
    bool held = false;
    file_ = openHeldForAppend(path_, opening == CreateNew, held);
    if (!file_) {
        if (held)
            fail("another process is writing it", ErrorKind::busy);
        failOnErrno();
    }
}

std::unique_ptr<DurableFile> DurableFile::unlessHeld(const std::string& path)
{
    bool held = false;
    std::FILE* file = openHeldForAppend(path, false, held);
    if (!file)
        return nullptr;
    // The constructor taking an open file is private, so std::make_unique cannot reach it.
    return std::unique_ptr<DurableFile>(new DurableFile(path, file));
}

// The qualification is needed: unqualified, the name would find this member and recurse without
// end.
bool DurableFile::heldByWriter(const std::string& path) { return pond::heldByWriter(path); }

bool DurableFile::exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(ansiPath(path), ignored);
}

DurableFile::~DurableFile()
{
    if (file_)
        std::fclose(file_);
}

void DurableFile::fail(const std::string& what, ErrorKind kind)
{
    throw JournalError("The run's journal cannot be written (" + path_ + "): " + what +
                           ". The run has stopped; no item was changed after this message.",
                       kind);
}

void DurableFile::failOnErrno()
{
    // Copied first, since the calls that build the message may change errno.
    const int code = errno;
    fail(std::strerror(code), errorKindOfErrno(code));
}

void DurableFile::write(std::string_view bytes)
{
    // Success only means the C library accepted the bytes; they may sit in its buffer until flush
    // or sync.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failOnErrno();
}

void DurableFile::flush()
{
    if (std::fflush(file_) != 0)
        failOnErrno();
}

void DurableFile::sync()
{
    // The system can sync only what it has been given, so the library's buffer must be emptied
    // first.
    flush();
#ifdef _WIN32
    if (_commit(_fileno(file_)) != 0)
        failOnErrno();
#else
    if (fsync(fileno(file_)) != 0)
        failOnErrno();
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
        // A batch still open here is marked as committed, so a caller whose batch failed must call
        // rolledBack before the journal is destroyed. Errors are swallowed because one leaving a
        // destructor would end the program.
        if (batchOpen_)
            committed();
        flushPending(false);
    } catch (const std::exception&) {
        // What could not be written stays out; the batch it describes was committed already.
    }
}

void RunJournal::add(std::string record)
{
    if (!file_) {
        const PushChoices& c = identity_.choices;
        const std::string updateRG = std::to_string(c.UpdateRG), itemPrice = std::to_string(c.ItemPrice),
                          vendor = std::to_string(c.RGVendor);
        std::error_code ignored; // a folder that cannot be made fails the file's creation
        std::filesystem::create_directories(ansiPath(folder_), ignored);
        // Also sets identity_.sequence, which the P record below carries, so the file has to be
        // made before that record is built.
        file_ = createRunJournalFile(folder_, identity_.sequence);
        const std::string sequence = std::to_string(identity_.sequence);
        pending_ = journalLine({"P", "2", identity_.started, identity_.user, identity_.company, identity_.dataLocation,
                                identity_.updateMode ? "U" : "N", updateRG, itemPrice, vendor, c.costMethodText, sequence}) +
                   pending_;
    }
    pending_ += record;
    batchOpen_ = true;
    // Bounds memory in a large batch. These records reach the system but are not forced to disk;
    // prepareCommit does that for the whole batch.
    if (pending_.size() >= kPendingLimit)
        flushPending(false);
}

void RunJournal::fieldChanged(const HostRow& row, const std::string& field, const db::Value& oldValue,
                              const db::Value& newValue)
{
    add(journalLine({"F", row.table, row.itemcode, row.supplier, field, journalValue(oldValue), journalValue(newValue)}));
}

void RunJournal::rowCreated(const HostRow& row, const std::vector<std::pair<std::string, db::Value>>& values)
{
    // journalLine takes views, so this vector owns the encoded values until the line is built, and
    // the views are taken only once it has stopped growing. Two values give 4 + 2 * 2 = 8 fields.
    std::vector<std::string> texts;
    texts.reserve(values.size() * 2);
    for (const auto& [field, value] : values) {
        texts.push_back(field);
        texts.push_back(journalValue(value));
    }
    std::vector<std::string_view> fields{"N", row.table, row.itemcode, row.supplier};
    fields.insert(fields.end(), texts.begin(), texts.end());
    add(journalLine(fields));
}

void RunJournal::flushPending(bool toDisk)
{
    if (!file_)
        return;
    // Handed to the system at least, so the records outlive a killed process.
    file_->write(pending_);
    pending_.clear();
    toDisk ? file_->sync() : file_->flush();
}

void RunJournal::prepareCommit() { flushPending(true); }

void RunJournal::committed()
{
    // A commit without recorded changes writes no mark, which keeps the marks in step with the
    // numbers openBatch gives: after one C and one R, marks_ is 2 and the next batch is 3.
    if (!batchOpen_)
        return;
    pending_ += journalLine({"C"});
    batchOpen_ = false;
    ++marks_;
    // Flushed without a disk sync: if the mark is lost, recovery can settle the batch from the
    // host's values.
    flushPending(false);
}

void RunJournal::rolledBack()
{
    if (!batchOpen_)
        return;
    // The batch's records stay in the file, as some may have been written already; the R after
    // them tells a reader they did not take effect.
    pending_ += journalLine({"R"});
    batchOpen_ = false;
    ++marks_;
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
    // Comes first so that the records are on disk before the update log names their batch; if it
    // raises, the update log is not prepared.
    journal_.prepareCommit();
    if (ChangeLog* lines = existingLines_()) {
        // The lines name the batch's records, so that a recovery finding neither mark after a kill
        // can take the batch's fate from the journal.
        if (const std::int64_t batch = journal_.openBatch())
            lines->batchJournalled(journal_.path(), batch);
        lines->prepareCommit();
    }
}

// The host has decided the batch: its lines hear the decision even when the run journal cannot take
// its mark, since lines left open would be taken for neither. The journal's error is raised after.
void RecordingLog::committed()
{
    markBoth([this] { journal_.committed(); }, [](ChangeLog& lines) { lines.committed(); });
}

void RecordingLog::rolledBack()
{
    markBoth([this] { journal_.rolledBack(); }, [](ChangeLog& lines) { lines.rolledBack(); });
}

void RecordingLog::markBoth(const std::function<void()>& markJournal, const std::function<void(ChangeLog&)>& markLines)
{
    // Held back until the update log has been marked, then rethrown unchanged so the caller still
    // learns of it.
    std::exception_ptr journalError;
    try {
        markJournal();
    } catch (...) {
        journalError = std::current_exception();
    }
    if (ChangeLog* lines = existingLines_())
        markLines(*lines);
    if (journalError)
        std::rethrow_exception(journalError);
}

} // namespace pond::pricepush
