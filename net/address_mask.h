// What the log shows of an address: every logger of an address, a command-line value or
// a setting that may hold one passes it through MaskUserInfo first, so that the rule
// for what is secret lives here alone.
//
// - The user info ("user:password@") becomes "***". A password typed as it is may hold
//   "/", "?", "#" or even "@", so the user info is taken to run from the start of the
//   authority to the LAST "@" of the value: an "@" further on (in a path or a query) then
//   costs the log some of the address, never a password.
// - The value of a query parameter whose name holds "token", "key", "sig" or
//   "password" (in any case, also percent-encoded) becomes "***"; a parameter starts
//   after "?", "&", ";" or "#" and its value runs to the next "&" or "#".
// - The scheme stays when it is one the program speaks (http, https, ftp, file, socks);
//   anything else before "://" could be a user name and is masked with the rest.
//
// A value without "://" ("user:password@host:port", the proxy setting's form) has its
// authority at the start. Text with nothing to mask comes back unchanged.
#pragma once

#include <string>

namespace Utils {

std::wstring MaskUserInfo(const std::wstring& value);
// The same for an address in UTF-8 or the ANSI code page (what libcurl reports).
std::string MaskUserInfo(const std::string& value);

}  // namespace Utils
