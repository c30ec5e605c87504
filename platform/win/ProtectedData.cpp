/*
 * Encrypts and decrypts secrets with the Windows data protection calls. Both directions take the
 * result in a CryptOutput, which wipes and frees the system's buffer on each way out, exceptions
 * included. Failures are raised as Error with the system's text.
 */
#include "platform/win/ProtectedData.h"

#include "platform/core/Errors.h"
#include "platform/core/Secret.h"
#include "platform/win/OsError.h"

#include <windows.h>

#include <wincrypt.h>

namespace pond::win {

namespace {

// The output of CryptProtectData and CryptUnprotectData, given back with LocalFree, wiped first.
class CryptOutput {
public:
    CryptOutput() = default;
    ~CryptOutput() {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    CryptOutput(const CryptOutput&) = delete;
    CryptOutput& operator=(const CryptOutput&) = delete;

    DATA_BLOB blob{0, nullptr};
};

} // namespace

std::vector<unsigned char> protectSecret(std::string_view secret) {
    // DATA_BLOB wants a non-const pointer, so the call works on a copy, which is wiped below.
    std::string copy(secret);
    DATA_BLOB input{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(copy.data())};
    CryptOutput output;
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail where it would otherwise show a prompt.
    BOOL ok = CryptProtectData(&input, L"Pondrick", nullptr, nullptr, nullptr,
                               CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &output.blob);
    // The code is saved before wipe can disturb it, and the wipe comes before the throw so that
    // the copy is cleared on both paths.
    DWORD failure = ok ? 0 : GetLastError();
    wipe(copy);
    if (!ok)
        throw Error("The password cannot be protected: " + systemErrorText(failure));
    return std::vector<unsigned char>(output.blob.pbData, output.blob.pbData + output.blob.cbData);
}

std::string unprotectSecret(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> copy(bytes);
    DATA_BLOB input{static_cast<DWORD>(copy.size()), copy.data()};
    CryptOutput output;
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output.blob))
        throw Error("The stored password cannot be read on this machine: " + systemErrorText(GetLastError()));
    // The string is built before output is destroyed, so the system's buffer is wiped only after
    // the copy.
    return std::string(reinterpret_cast<const char*>(output.blob.pbData), output.blob.cbData);
}

} // namespace pond::win
