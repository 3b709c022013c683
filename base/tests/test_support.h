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

// A symbolic link at `link` to the file `target`, made as another program of the user
// would plant it, removed again (the link, not its target) when this ends. Under Wine it
// is a Unix link made by ln, which is how such a link looks there; on Windows a symbolic
// link. made() is false when none could be made.
class PlantedLink {
 public:
  PlantedLink(const std::wstring& link, const std::wstring& target, bool hard = false);
  ~PlantedLink();
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;
  bool made() const { return m_Made; }

 private:
  std::wstring m_Link;
  bool m_Made = false;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::wstring& path);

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
