/*
 * Implements the worker on Windows with a suspended CRT thread, whose handle this object keeps
 * until Join closes it. The constructor records the handle and id and announces the name to a
 * debugger before the thread can run. Resume then lets it go; Join waits and resets both fields,
 * so a second Join returns at once.
 */
#include "thread.h"

#include "text.h"

#include <windows.h>
#include <process.h>

namespace Utils {
namespace {

constexpr DWORD kSetThreadNameException = 0x406D1388;

#pragma pack(push, 8)
struct ThreadNameInfo {
  DWORD type;      // 0x1000
  LPCSTR name;
  DWORD threadId;
  DWORD flags;
};
#pragma pack(pop)

// The raiser swallows its own naming exception; a debugger sees it first.
LONG CALLBACK SwallowThreadName(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == kSetThreadNameException)
    return EXCEPTION_CONTINUE_EXECUTION;
  return EXCEPTION_CONTINUE_SEARCH;
}

void AnnounceThreadName(DWORD threadId, const std::string& name) {
  ThreadNameInfo info{0x1000, name.c_str(), threadId, 0};
  PVOID handler = AddVectoredExceptionHandler(1, SwallowThreadName);
  // The argument count is in pointer-sized units: 24 / 8 = 3 in a 64-bit build, 16 / 4 = 4 in a
  // 32-bit one.
  RaiseException(kSetThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                 reinterpret_cast<const ULONG_PTR*>(&info));
  if (handler) RemoveVectoredExceptionHandler(handler);
}

}  // namespace

void Thread::ExitCurrentThread() { _endthreadex(0); }

Thread::Thread(void* argument, const std::wstring& name, Function function)
    : m_Function(std::move(function)), m_Argument(argument), m_Name(name) {
  unsigned id = 0;
  const uintptr_t handle = _beginthreadex(nullptr, 0, &Thread::CallBack, this, CREATE_SUSPENDED, &id);
  if (handle == 0) return;
  m_Handle = reinterpret_cast<void*>(handle);
  m_ThreadId = id;
  m_DebuggerName = m_Name.empty() ? "t" + std::to_string(id) : WideToAnsi(m_Name);
  AnnounceThreadName(id, m_DebuggerName);
}

Thread::~Thread() { Join(); }

bool Thread::Resume() {
  if (!m_Handle) return false;
  m_Resumed = true;
  return ResumeThread(m_Handle) != static_cast<DWORD>(-1);
}

void Thread::Join() {
  if (!m_Handle) return;
  if (!m_Resumed) {
    // Set before the thread is let go, because CallBack tests the flag as soon as it runs.
    m_Abandoned = true;
    ResumeThread(m_Handle);
  }
  WaitForSingleObject(m_Handle, INFINITE);
  CloseHandle(m_Handle);
  m_Handle = nullptr;
  m_ThreadId = 0xFFFFFFFFu;
}

bool Thread::IsCurrent() const { return m_Handle && GetCurrentThreadId() == m_ThreadId; }


}  // namespace Utils
