#pragma once
// Secrets kept on disk or in the registry only as Windows protects them (CryptProtectData): a
// stored password is never in the clear, and only this machine can read it back.
#include <string>
#include <string_view>
#include <vector>

namespace pond::win {

// Protected for every user of this machine (an installation's setting is the machine's).
std::vector<unsigned char> protectSecret(std::string_view secret);
// The secret in the clear, for memory only: the caller wipes it (pond::wipe). Raises pond::Error
// when the bytes were not protected on this machine or were changed.
std::string unprotectSecret(const std::vector<unsigned char>& bytes);

} // namespace pond::win
