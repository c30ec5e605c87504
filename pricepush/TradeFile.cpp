/*
 * Turns the trade file into a working copy, reads that copy back as price records, and puts a
 * record's prices on its catalog row. ReadTradeDat replaces the copy, so it has to finish before a
 * WorkingCopy is opened on it. Reading goes through InputFile, whose source function feeds a
 * LineReader block by block. File failures are thrown as Error with the system's reason, while
 * UpdateTRImport keeps its failures to itself.
 */
#include "TradeFile.h"

#include "platform/core/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pond::pricepush {

namespace {

// Reads errno at the moment of the call, so it has to be asked before another library call can
// change it.
std::string systemError() { return std::strerror(errno); }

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
    // LineReader that draws on it.
    LineReader::Source source()
    {
        return [this](char* buffer, std::size_t size) {
            std::size_t got = std::fread(buffer, 1, size, file_);
            // fread gives 0 both at the end of the file and on an error; only ferror tells a
            // finished file from a broken one.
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
    // The copy grows under a name of its own in the same folder, so a failure half-way leaves the
    // previous working copy untouched.
    const std::string newCopyPath = copyPath + ".new";
    // Opened before the new copy is created: a missing trade file throws here and leaves nothing
    // to clean up.
    InputFile trade(tradeFilePath(systemFolder));
    LineReader reader(trade.source());

    std::FILE* out = std::fopen(newCopyPath.c_str(), "wb");
    if (!out)
        throw Error("The file " + newCopyPath + " cannot be written: " + systemError());
    auto cannotWrite = [&copyPath](const std::string& reason) {
        return Error("The file " + copyPath + " cannot be written: " + reason);
    };
    try {
        workingCopyOf(reader, [&](std::string_view bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
                throw cannotWrite(systemError());
        });
        // Bytes still buffered go out in fclose, so its result has to be checked before the copy
        // takes its final name.
        const int closed = std::fclose(out);
        // Cleared even when the close failed, because the stream is gone either way and the
        // handler below must not close it twice.
        out = nullptr;
        if (closed != 0)
            throw cannotWrite(systemError());
        std::error_code renamed;
        std::filesystem::rename(std::filesystem::path(newCopyPath), std::filesystem::path(copyPath), renamed);
        if (renamed)
            throw cannotWrite(renamed.message());
    } catch (...) {
        if (out)
            std::fclose(out);
        std::remove(newCopyPath.c_str());
        throw;
    }
}

WorkingCopy::WorkingCopy(std::string path)
    : path_(std::move(path)), file_(std::make_unique<InputFile>(path_)),
      reader_(std::make_unique<LineReader>(file_->source()))
{
}

WorkingCopy::~WorkingCopy() = default;

// Counts through a second opening of the same path, so the place next() has reached does not move.
// The price is a full pass over the file at each call.
std::int64_t WorkingCopy::lineCount() const
{
    InputFile counted(path_);
    LineReader reader(counted.source());
    std::int64_t lines = 0;
    while (reader.nextLine([](std::string_view) {}))
        ++lines;
    return lines;
}

bool WorkingCopy::next(TItmRec& record)
{
    // At the end of the copy the caller's record keeps its former content.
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
        // The catalog key is the two codes joined by a hyphen: "ABC" and "123" look up "ABC-123".
        // A record whose key is not found is passed over; no row is added for it.
        TRImport.field("UPC").setString(record.Mfr + "-" + record.Itm);
        if (!TRImport.gotoKey())
            return;
        TRImport.edit();
        const std::pair<const char*, const std::string*> prices[] = {
            {"ListPrice", &record.LPrice},     {"Col1Price", &record.Col_1_Price}, {"Col2Price", &record.Col_2_Price},
            {"Col3Price", &record.Col_3_Price}, {"Resale", &record.resale}};
        // A text that yields no number leaves its field as it was, so one unreadable price does
        // not hold back the others. 1250 hundredths are stored as 12.5.
        for (const auto& [fieldName, text] : prices)
            if (std::optional<double> hundredths = tradeHundredths(*text))
                TRImport.field(fieldName).setFloat(*hundredths / 100);
        TRImport.post();
    } catch (const std::exception&) {
        // A catalog row that cannot take the line's prices keeps its own; the prices still go on
        // to PO/IV.
        try {
            // A failure after setKey or edit can leave the table outside browse state; the cancel
            // drops the half-made change before the next record.
            if (TRImport.active() && TRImport.state() != db::TableState::Browse)
                TRImport.cancel();
        } catch (const std::exception&) {
        }
    }
}

} // namespace pond::pricepush
