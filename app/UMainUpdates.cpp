// "Apply &KATLEX Updates": the files handed to a catalog's update program (the update item list, the
// control file on the install drive and, once, the status file), the program's start, and Send To
// PO/IV opened in update mode to push the prices the program leaves.
#include "UMain.h"

#include "app/Uindustry.h"
#include "app/Uutils.h"
#include "data/DataModule.h"
#include "link/ProductCommand.h"
#include "platform/core/Errors.h"
#include "platform/win/File.h"
#include "platform/win/OsError.h"

namespace pond::app {

namespace {

const char* const kUpdateItemList = "EDPLIST";
const char* const kControlFile = "\\TSP\\pondrick.cu";
const char* const kStatusFile = "\\pondrick.upd";

// A text file written whole, replacing any file of its name; each line ended by CR LF. Written in
// pieces, so a long list costs little memory.
class TextFileWriter {
public:
    explicit TextFileWriter(std::string path) : path_(std::move(path))
    {
        // Share mode 0 keeps other programs out until the file is closed, and CREATE_ALWAYS
        // empties a file already there, so a failure later on has already cost the old contents.
        file_ = win::File::open(path_, GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (!file_)
            fail();
    }
    void line(std::string_view text)
    {
        buffer_.append(text);
        buffer_ += "\r\n";
        if (buffer_.size() >= 64 * 1024)
            flush();
    }
    // Must be called after the last line: up to 64 KB can still sit in the buffer, and no
    // destructor writes it out.
    void close()
    {
        flush();
        file_.close();
    }

private:
    void flush()
    {
        if (!file_.write(buffer_))
            fail();
        buffer_.clear();
    }
    // Call it straight after the failed file call, since the message is built from the thread's
    // last error code.
    [[noreturn]] void fail()
    {
        throw Error("The file " + path_ + " cannot be written: " + win::systemErrorText(GetLastError()));
    }

    std::string path_;
    win::File file_;
    std::string buffer_;
};

} // namespace

// The limit of 13 counts characters, not digits: "0-12345-67890-5" is cut to "0-12345-67890" and
// gives "01234567890", without the final 5. A code with no digits gives an empty string.
std::string TMain1::extractdash(const std::string& Fcode)
{
    std::string digits;
    for (std::size_t i = 0; i < Fcode.size() && i < 13; ++i)
        if (Fcode[i] >= '0' && Fcode[i] <= '9')
            digits += Fcode[i];
    return digits;
}

std::string TMain1::systemFolder() const { return AddBackSlash(TS1.SystemDir()) + "Pondrick"; }

// Writes the item list, then the control file, then the status file. An error raises at once and
// leaves the files already written in place.
void TMain1::createupdatefile(char atype, const std::string& ainstdrive)
{
    if (!data::DMKATLEX || !data::DMKATLEX->katlex)
        throw Error("The update item list cannot be written: the add-on's data files are not open");
    const std::string folder = systemFolder();

    db::Table& katlex = *data::DMKATLEX->katlex;
    if (!katlex.active())
        katlex.open();
    katlex.setIndexFieldNames("katlexcode");
    TextFileWriter list(folder + "\\" + kUpdateItemList);
    list.line("CR/LF");
    katlex.scan({&katlex.field("katlexcode")}, [&list](const std::vector<db::Value>& row) {
        // A value that holds no string, such as a null, becomes an empty line, so the list keeps
        // one line per row scanned.
        list.line(extractdash(std::holds_alternative<std::string>(row[0]) ? std::get<std::string>(row[0]) : ""));
    });
    list.close();

    const std::string control = ainstdrive + kControlFile;
    if (fileExists(control) && !DeleteFileA(control.c_str()))
        throw Error("The file " + control + " cannot be replaced: " + win::systemErrorText(GetLastError()));
    TextFileWriter controlFile(control);
    controlFile.line(link::driveOf(folder));
    // The path without its first two characters: "C:\Windows\Pondrick" gives "\Windows\Pondrick",
    // the drive having gone into the line before.
    controlFile.line(folder.size() > 2 ? folder.substr(2) : "");
    controlFile.line("NoOp.EXE");
    controlFile.line("SV_PFMS.EXE");
    controlFile.line("NoOp.EXE");
    controlFile.line(std::string(1, atype));
    controlFile.close();

    const std::string status = folder + kStatusFile;
    // An existing status file is left as it stands, so its contents survive later runs.
    if (!fileExists(status)) {
        TextFileWriter statusFile(status);
        for (const char* line : {"pondrick", "99-52", "19/05/04", "Completed."})
            statusFile.line(line);
        statusFile.close();
    }
}

// The order matters: the files are written before the program is started, because it is handed
// them. A cancel comes before both, so it changes nothing on disk.
bool TMain1::runupdate()
{
    std::string installDrive;
    for (link::Industry found : products.lookUp(link::ProgramKind::UpdateProgram))
        installDrive = link::driveOf(products.slot(found));
    if (products.nFound == 0)
        throw Error(link::kNoCatalogProducts);
    std::optional<std::string> chosen = Tindustry::choose(products.industryItems(), hwnd());
    if (!chosen)
        return false;
    // An empty choice becomes a zero character here, because front() on an empty string is
    // undefined.
    const char letter = chosen->empty() ? '\0' : chosen->front();
    createupdatefile(letter, installDrive);
    link::startProductCommand(products.commandFor(letter));
    return true;
}

// The child window check comes first, before any file is written. The update window opens only
// when runupdate returns true; a cancel or an exception skips it.
void TMain1::updatesClick()
{
    requireNoChildWindows();
    if (runupdate())
        openUpdateWindow();
}

} // namespace pond::app
