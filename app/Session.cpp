/*
 * Holds the library's single session, built on the first call of session(), and wipes its password
 * on replacement and clearing.
 */
#include "Session.h"

#include "platform/core/Secret.h"

namespace pond::app {

void Session::setPassword(std::string_view password) { replaceSecret(tspassword_, password); }

void Session::clear()
{
    wipe(tspassword_);
    Datalocation.clear();
    TsUserid.clear();
    sysshared.clear();
}

Session& session()
{
    static Session state;
    return state;
}

} // namespace pond::app
