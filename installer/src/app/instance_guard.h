// The single-instance lock: a named mutex per logon session (the name has no kernel
// namespace prefix), so a second installer in the same session exits at once.
// Windows build only; main thread.
#pragma once

#include <string>

constexpr const wchar_t* kInstanceMutexPrefix = L"D1A547DB89C0BC61_";
constexpr const wchar_t* kInstanceBaseName = L"Installer_PDFEditor";

class InstanceGuard {
 public:
  explicit InstanceGuard(const std::wstring& baseName = kInstanceBaseName);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Creates the mutex unless it is held already; leaves m_Mutex null when another
  // holder (another process, or another guard of this one) has the name.
  void TryAcquire();
  // Releases and closes the mutex; the destructor does it too.
  void Release();
  std::wstring ObjectName() const { return kInstanceMutexPrefix + m_BaseName; }

  std::wstring m_BaseName;
  void* m_Mutex = nullptr;
};
