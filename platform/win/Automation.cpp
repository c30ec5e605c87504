#include "Automation.h"

#include "platform/core/Errors.h"
#include "platform/win/OsError.h"

#include <windows.h>
#include <oleauto.h>

namespace pond::win {

namespace {

IDispatch* dispatchOf(void* object) { return static_cast<IDispatch*>(object); }

std::wstring wideText(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                     static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length));
    return wide;
}

} // namespace

ComApartment::~ComApartment()
{
    if (entered_)
        CoUninitialize();
}

void ComApartment::enter()
{
    if (entered_)
        return;
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE)
        throw Error("Could not start COM for the host session object");
    entered_ = SUCCEEDED(hr);
}

void AutomationObject::create(const wchar_t* className)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(className, &clsid);
    if (FAILED(hr))
        throw Error("Invalid class string");
    IDispatch* object = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        throw OsError(static_cast<DWORD>(hr));
    reset();
    object_ = object;
}

void AutomationObject::reset() noexcept
{
    if (object_) {
        dispatchOf(object_)->Release();
        object_ = nullptr;
    }
}

void AutomationObject::callWithText(const std::string& method, const std::string& argument)
{
    std::wstring wideName = wideText(method);
    LPOLESTR names[] = {wideName.data()};
    DISPID dispid = 0;
    HRESULT hr = dispatchOf(object_)->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    if (FAILED(hr))
        throw Error("Method '" + method + "' not supported by automation object");

    std::wstring wide = wideText(argument);
    BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_BSTR | VT_BYREF;
    byReference.pbstrVal = &text;
    DISPPARAMS parameters{&byReference, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    hr = dispatchOf(object_)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result,
                                     nullptr, nullptr);
    VariantClear(&result);
    SysFreeString(text);
    if (FAILED(hr))
        throw OsError(static_cast<DWORD>(hr));
}

} // namespace pond::win
