#pragma once
// Routines several windows share: path joining, file versions, opening documents, and window
// placement memory.
#include "platform/core/Paths.h"

#include <windows.h>

#include <string>

namespace pond::app {

// The main window's path joining rule (platform/core/Paths.h).
using pond::AddBackSlash;

// The version string `name` of the file, in the first language and code page of its translation
// table; "7,0,0,0" when the file has no version resource or no such string.
std::string GetVersionInfo(const std::string& fileName, const std::string& name);

// Asks the shell to open the file with its associated program; the result is not looked at.
void ExecuteFile(const std::string& fileName, HWND parent);

// Window placement memory under HKEY_CURRENT_USER "Software\Norvane\<name>". For an MDI child the
// position is relative to the main window's client area and clamped to the main window's size; the
// window's own smallest size wins over both, and the window then fits inside the client area where
// its smallest size allows.
void positiononload(HWND form, const std::string& name);
void positiononclose(HWND form, const std::string& name);

} // namespace pond::app
