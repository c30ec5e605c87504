#include "ErrorHandler.h"

#include "platform/core/Errors.h"
#include "platform/core/Messages.h"

namespace pond::ui {

std::string errorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void showCurrentError() noexcept
{
    try {
        try {
            throw;
        } catch (const SilentAbort&) {
            // ends the command without a word
        } catch (const std::exception& e) {
            messages().error(errorBoxText(e.what()));
        } catch (...) {
            messages().error("Unexpected error.");
        }
    } catch (...) {
        // the message box itself failed: nothing more can be done here
    }
}

} // namespace pond::ui
