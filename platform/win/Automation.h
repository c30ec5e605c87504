#pragma once
// COM automation for the host's session object: the thread's apartment and one late-bound object.
#include <string>

namespace pond::win {

// The COM apartment of this thread, entered on demand and left when its owner ends. Already being in
// another apartment is no error: COM then stays as the thread has it.
class ComApartment {
public:
    ComApartment() = default;
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // Raises when COM cannot be started on this thread.
    void enter();

private:
    bool entered_ = false;
};

// An automation object created from its class name, released with its owner.
class AutomationObject {
public:
    AutomationObject() = default;
    ~AutomationObject() { reset(); }
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    // Replaces the object held by a new one of `className`. Raises "Invalid class string" for a name
    // the system does not know, an OsError when the object cannot be made.
    void create(const wchar_t* className);
    void reset() noexcept;
    explicit operator bool() const { return object_ != nullptr; }

    // Calls `method` with one text argument passed by reference, the text in the user's code page.
    // Raises when the object has no such method, an OsError when the call fails.
    void callWithText(const std::string& method, const std::string& argument);

private:
    void* object_ = nullptr; // the object's IDispatch
};

} // namespace pond::win
