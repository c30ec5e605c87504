// The sink used until the application installs its own: message boxes on Windows, standard error
// elsewhere (the native tree has no windows).
#include "Messages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#endif

namespace pond {

namespace {

#ifdef _WIN32
class MessageBoxes final : public Messages {
public:
    void note(const std::string& text) override { box(text, MB_OK | MB_ICONINFORMATION); }
    void warning(const std::string& text) override { box(text, MB_OK | MB_ICONWARNING); }
    void error(const std::string& text) override { box(text, MB_OK | MB_ICONERROR); }
    bool confirm(const std::string& text) override { return box(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }
    bool confirmDefaultNo(const std::string& text) override
    {
        return box(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }

private:
    static int box(const std::string& text, UINT flags)
    {
        return MessageBoxA(GetActiveWindow(), text.c_str(), applicationTitle().c_str(), flags | MB_TASKMODAL);
    }
};
using DefaultSink = MessageBoxes;
#else
class StandardError final : public Messages {
public:
    void note(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void warning(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
    void error(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    bool confirm(const std::string& text) override
    {
        std::fprintf(stderr, "%s (answered No)\n", text.c_str());
        return false;
    }
};
using DefaultSink = StandardError;
#endif

} // namespace

Messages& defaultMessages()
{
    static DefaultSink sink;
    return sink;
}

} // namespace pond
