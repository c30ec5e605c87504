#pragma once
// The command of a catalog product as its INI file in the Windows folder gives it, and the command
// line that starts it. Portable: the INI file is read and the program started on the Win32 side.
#include <optional>
#include <string>
#include <string_view>

namespace pond::link {

// The product's folder ("Directory") joined to the program's name as they stand: no separator is
// added, and without a folder the bare name is left for the system to search.
std::string productCommand(std::string_view directory, std::string_view program);

// The command line that starts `command` as one program, quoted, so that a folder with blanks in its
// name cannot start a program of another name ("C:\Program Files\..." would first try
// "C:\Program.exe"). Nothing for a command no program path can spell (a quote, a control character):
// it would split into another program and arguments of the INI file's choosing.
std::optional<std::string> productCommandLine(std::string_view command);

// The drive part of a path: "C:" of "C:\RUD\updELEC.EXE", "\\server\share" of a UNC path, and
// nothing for a path without one. A server or share named "." or "..", or holding "?" or ":", is none:
// such a path names a device or another server's share, not a drive.
std::string driveOf(std::string_view path);

} // namespace pond::link
