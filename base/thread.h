// Utils::Thread: one named worker thread, created suspended, that runs one callable
// with one argument between the log lines "THREAD BEGIN" and "THREAD END".
//
// - Resume() starts it; Join() and the destructor wait for it without a time limit.
// - Join() and the destructor must not run on the thread itself (it would wait for
//   itself); owners that are called back on their own worker test IsCurrent() first.
// - A thread that was created but never resumed is released by Join()/the destructor
//   without running its work: it is let go, sees that it was abandoned and ends at
//   once, so nothing hangs and nothing leaks.
// - When the thread cannot be created, there is no handle, Resume() returns false and
//   the work never runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace Utils {

class Thread {
 public:
  using Function = std::function<void(void*)>;

  // "ABDEF", "UnInstaller", ...; an empty name becomes "t" followed by the thread id.
  Thread(void* argument, const std::wstring& name, Function function);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Resume();
  void Join();
  // True when called on this object's own thread.
  bool IsCurrent() const;
  bool HasThread() const { return m_Handle != nullptr; }
  // The name announced for debuggers (m_Name, or "t<id>").
  const std::string& DebuggerName() const { return m_DebuggerName; }

  uint32_t m_ThreadId = 0xFFFFFFFFu;
  void* m_Handle = nullptr;
  Function m_Function;
  void* m_Argument = nullptr;
  std::wstring m_Name;

 private:
  static unsigned
#ifdef _WIN32
      __stdcall
#endif
      CallBack(void* self);
  static void ExitCurrentThread();

  std::string m_DebuggerName;
  std::atomic<bool> m_Resumed{false};
  std::atomic<bool> m_Abandoned{false};
};

}  // namespace Utils
