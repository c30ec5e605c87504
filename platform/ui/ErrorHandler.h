#pragma once
// The application-wide error handler: an error that nothing handles ends its command and is shown
// with the error icon; a silent abort shows nothing; the windows stay open.
#include <exception>
#include <string>

namespace pond::ui {

// The text as the error box shows it: a full stop is appended when the last character sorts after ".".
std::string errorBoxText(const std::string& message);

// Shows the error in flight (call from a catch block only).
void showCurrentError() noexcept;

// Runs a command; whatever it raises is shown, never thrown on. True when it ran to its end.
template <class Command>
bool guarded(Command&& command) noexcept
{
    try {
        command();
        return true;
    } catch (...) {
        showCurrentError();
        return false;
    }
}

} // namespace pond::ui
