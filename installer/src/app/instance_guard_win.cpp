/*
 * Owns a named mutex between TryAcquire and Release, both harmless to repeat.
 */
#include "app/instance_guard.h"

#include <windows.h>

InstanceGuard::InstanceGuard(const std::wstring& baseName) : m_BaseName(baseName) {}

InstanceGuard::~InstanceGuard() { Release(); }

void InstanceGuard::TryAcquire() {
  if (m_Mutex) return;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, ObjectName().c_str());
  // CreateMutexW also returns a handle to an existing mutex, which must be closed to avoid keeping
  // the name alive.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    mutex = nullptr;
  }
  m_Mutex = mutex;
}

void InstanceGuard::Release() {
  if (!m_Mutex) return;
  ReleaseMutex(m_Mutex);
  CloseHandle(m_Mutex);
  m_Mutex = nullptr;
}
