/*
 * Streams the trade file into a working copy without its first line, reads that copy back as
 * records, and puts a record's prices into its catalog row. ReadTradeDat has to run before a
 * WorkingCopy is built for the records to come from the current trade file, because the
 * constructor opens whatever copy is there. Both read through an InputFile, whose source feeds a
 * LineReader block by block. File failures are raised as Error, while UpdateTRImport keeps its
 * failures to itself.
 */
#include "pricepush/trade/TradeFile.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace pond::pricepush {

namespace {

std::string systemError() { return std::strerror(errno); }

// A new file for writing, created only when no file of that name is there (errno EEXIST then).
std::FILE* createNew(const std::string& path)
{
#ifdef _WIN32
    // The exclusive flag makes the check for an existing file and its creation one step. Binary
    // mode keeps the C library from turning each LF of a CR LF into another CR LF.
    const int descriptor = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    std::FILE* file = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
    // Closing the stream closes its descriptor too, but when no stream could be made the
    // descriptor has to be closed by hand.
    if (descriptor >= 0 && !file)
        _close(descriptor);
#else
    const int descriptor = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    std::FILE* file = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
    if (descriptor >= 0 && !file)
        close(descriptor);
#endif
    return file;
}

// The working copy is written under a name no other process (of this workstation or another one
// sharing the folder) writes, created exclusively, so two runs never truncate each other's copy.
std::FILE* createScratchCopy(const std::string& copyPath, std::string& scratchPath)
{
    // Tells apart copies made by one process, even when two of them read the same clock value.
    static std::atomic<unsigned> taken{0};
#ifdef _WIN32
    const unsigned long process = static_cast<unsigned long>(_getpid());
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        // Process 1234, ticks 0x5f and counter 0 give ".1234-5f-0.new". The longest result, with
        // 64-bit numbers, is 53 characters, so the buffer never cuts the name.
        std::snprintf(suffix, sizeof suffix, ".%lu-%llx-%u.new", process, ticks, taken++);
        scratchPath = copyPath + suffix;
        if (std::FILE* file = createNew(scratchPath))
            return file;
        // Only a name already in use is worth another try with the next counter value; another
        // error ends the loop and is raised below.
        if (errno != EEXIST)
            break;
    }
    throw Error("The file " + scratchPath + " cannot be written: " + systemError());
}

std::string inFolder(const std::string& folder, const char* name)
{
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

} // namespace

// A file read through the C library, closed once.
class InputFile {
public:
    explicit InputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb"))
    {
        if (!file_)
            throw Error("The file " + path + " cannot be read: " + systemError());
    }
    ~InputFile()
    {
        if (file_)
            std::fclose(file_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The returned function holds a pointer to this object, so the InputFile must outlive the
    // reader that uses it.
    LineReader::Source source()
    {
        return [this](char* buffer, std::size_t size) {
            std::size_t got = std::fread(buffer, 1, size, file_);
            // A count of zero means either the end of the file or a failed read, and only ferror
            // tells them apart.
            if (got == 0 && std::ferror(file_))
                throw Error("The file " + path_ + " cannot be read: " + systemError());
            return got;
        };
    }

private:
    std::string path_;
    std::FILE* file_;
};

std::string tradeFilePath(const std::string& systemFolder) { return inFolder(systemFolder, "TRADE.DAT"); }
std::string workingCopyPath(const std::string& systemFolder) { return inFolder(systemFolder, "PDTRADE.DAT"); }

void ReadTradeDat(const std::string& systemFolder)
{
    const std::string copyPath = workingCopyPath(systemFolder);
    // Opened before the new copy is created, so a missing trade file raises its error without
    // leaving a scratch file behind.
    InputFile trade(tradeFilePath(systemFolder));
    LineReader reader(trade.source());

    std::string newCopyPath;
    std::FILE* out = createScratchCopy(copyPath, newCopyPath);
    auto cannotWrite = [&copyPath](const std::string& reason) {
        return Error("The file " + copyPath + " cannot be written: " + reason);
    };
    try {
        workingCopyOf(reader, [&](std::string_view bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
                throw cannotWrite(systemError());
        });
        // Closing writes out what is still buffered, so a full disk may show only here. The
        // pointer is cleared before the result is checked, or the handler below would close the
        // file twice.
        const int closed = std::fclose(out);
        out = nullptr;
        if (closed != 0)
            throw cannotWrite(systemError());
        try {
            replaceFile(newCopyPath, copyPath);
        } catch (const Error& error) {
            throw cannotWrite(error.what());
        }
    } catch (...) {
        if (out)
            std::fclose(out);
        // Reached only on failure: the partly written or unplaced scratch file goes, and the
        // earlier error travels on.
        std::remove(newCopyPath.c_str());
        throw;
    }
}

// The members are built in their declared order, so the file opens from path_, since the parameter
// has already been moved from.
WorkingCopy::WorkingCopy(std::string path)
    : path_(std::move(path)), file_(std::make_unique<InputFile>(path_)),
      reader_(std::make_unique<LineReader>(file_->source()))
{
}

// Defined here because the header only declares InputFile, and destroying the unique_ptr needs the
// whole type.
WorkingCopy::~WorkingCopy() = default;

std::int64_t WorkingCopy::lineCount() const
{
    // A second handle on the same file keeps the count from moving the position of reader_.
    InputFile counted(path_);
    LineReader reader(counted.source());
    std::int64_t lines = 0;
    while (reader.nextLine([](std::string_view) {}))
        ++lines;
    return lines;
}

bool WorkingCopy::next(TItmRec& record)
{
    if (!reader_->next(line_))
        return false;
    record = tradeRecord(line_);
    return true;
}

void UpdateTRImport(const TItmRec& record, db::Table& TRImport)
{
    try {
        if (!TRImport.active())
            TRImport.open();
        TRImport.setIndexFieldNames("UPC");
        TRImport.setKey();
        // The catalog key joins both codes with a hyphen: "012345" and "67890" look for
        // "012345-67890".
        TRImport.field("UPC").setString(record.Mfr + "-" + record.Itm);
        if (!TRImport.gotoKey())
            return;
        TRImport.edit();
        const std::pair<const char*, const std::string*> prices[] = {
            {"ListPrice", &record.LPrice},     {"Col1Price", &record.Col_1_Price}, {"Col2Price", &record.Col_2_Price},
            {"Col3Price", &record.Col_3_Price}, {"Resale", &record.resale}};
        // A column of "001250" gives 1250 hundredths and is stored as 12.5; a blank column gives
        // nothing and its field is not touched.
        for (const auto& [fieldName, text] : prices)
            if (std::optional<double> hundredths = tradeHundredths(*text))
                TRImport.field(fieldName).setFloat(*hundredths / 100);
        TRImport.post();
    } catch (const std::exception&) {
        // A catalog row that cannot take the line's prices keeps its own; the prices still go on
        // to PO/IV.
        try {
            // An edit left pending would carry over to the next line's call, so it is cancelled; a
            // failure of the cancel itself is dropped as well.
            if (TRImport.active() && TRImport.state() != db::TableState::Browse)
                TRImport.cancel();
        } catch (const std::exception&) {
        }
    }
}

} // namespace pond::pricepush
