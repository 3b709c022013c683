// Where the sample package and uninstaller built beside the tests are, and folders with
// blanks and Chinese characters for them to work in (Windows build).
#pragma once

#include "test_support.h"
#include "base/text.h"

#include <windows.h>

#include <fstream>
#include <string>

namespace zvtest {

inline std::wstring SampleProgram(const wchar_t* name) {
  std::wstring dir = Utils::Utf8ToWide(ZV_SAMPLE_PACKAGE_DIR);
  for (wchar_t& c : dir)
    if (c == L'/') c = L'\\';
  return dir + L"\\" + name;
}

inline bool CopyTo(const std::wstring& from, const std::wstring& to) {
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zvtest
