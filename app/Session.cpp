#include "Session.h"

#include <windows.h>

namespace pond::app {

void Session::setPassword(const std::string& password)
{
    if (!tspassword_.empty())
        SecureZeroMemory(tspassword_.data(), tspassword_.size());
    tspassword_ = password;
}

Session& session()
{
    static Session state;
    return state;
}

} // namespace pond::app
