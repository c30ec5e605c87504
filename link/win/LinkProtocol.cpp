#include "link/win/LinkProtocol.h"

namespace pond::link {

namespace {

// Per window: long enough for a busy catalog application, short enough that a stuck one cannot hold
// the add-on.
const UINT kBroadcastTimeoutMs = 5000;

} // namespace

LinkMessages LinkMessages::registerAll()
{
    LinkMessages names;
    names.WM_Link_Request = win::registerWindowMessage("RUD Automated LINK Request");
    names.WM_Link_Performed = win::registerWindowMessage("RUD Automated LINK Performed");
    names.WM_Link_Cancelled = win::registerWindowMessage("RUD Automated LINK Canceled");
    names.CF_MyFormat = win::registerClipboardFormat("RUD LINK Ver 1.0");
    return names;
}

void broadcastLinkMessage(UINT message, HWND window)
{
    win::broadcastMessage(message, reinterpret_cast<WPARAM>(window), kBroadcastTimeoutMs);
}

} // namespace pond::link
