// Helpers shared by the tests of the utilities: a temporary folder and a log capture.
#pragma once

#include "base/log.h"
#include "base/system.h"
#include "base/text.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace zvtest {

// A fresh folder under the system's temporary folder, removed with its files.
class TempDir {
 public:
  explicit TempDir(const std::wstring& tag = L"zv");
  ~TempDir();
  const std::wstring& path() const { return m_Path; }
  std::wstring file(const std::wstring& name) const { return m_Path + Utils::PathSeparator() + name; }
  void write(const std::wstring& name, const std::string& bytes) const;

 private:
  std::wstring m_Path;
};

// Captures log lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::wstring> lines() const;
  bool contains(const std::wstring& text) const;

 private:
  static void Sink(const wchar_t* line);
};

}  // namespace zvtest
