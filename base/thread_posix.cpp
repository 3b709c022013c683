// std::thread cannot start suspended: the new thread reports its id and then waits at
// a gate until Resume() (or Join() of a never-resumed thread) opens it.
#include "thread.h"

#include "text.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Utils {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool open = false;
  uint32_t id = 0;
  std::thread thread;
};

Gate* GateOf(void* handle) { return static_cast<Gate*>(handle); }

}  // namespace

void Thread::ExitCurrentThread() {}  // returning from the lambda ends the thread

Thread::Thread(void* argument, const std::wstring& name, Function function)
    : m_Function(std::move(function)), m_Argument(argument), m_Name(name) {
  auto* gate = new Gate;
  try {
    gate->thread = std::thread([this, gate] {
      {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->id = static_cast<uint32_t>(syscall(SYS_gettid));
        gate->started = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->open; });
      }
      CallBack(this);
    });
  } catch (...) {
    delete gate;
    return;
  }
  m_Handle = gate;
  std::unique_lock<std::mutex> lock(gate->mutex);
  gate->changed.wait(lock, [gate] { return gate->started; });
  m_ThreadId = gate->id;
  m_DebuggerName = m_Name.empty() ? "t" + std::to_string(m_ThreadId) : WideToUtf8(m_Name);
  // Debuggers on Linux read the kernel's 15-character thread name.
  pthread_setname_np(gate->thread.native_handle(), m_DebuggerName.substr(0, 15).c_str());
}

Thread::~Thread() { Join(); }

bool Thread::Resume() {
  Gate* gate = GateOf(m_Handle);
  if (!gate) return false;
  std::lock_guard<std::mutex> lock(gate->mutex);
  m_Resumed = true;
  gate->open = true;
  gate->changed.notify_all();
  return true;
}

void Thread::Join() {
  Gate* gate = GateOf(m_Handle);
  if (!gate) return;
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    if (!m_Resumed) m_Abandoned = true;
    gate->open = true;
    gate->changed.notify_all();
  }
  if (gate->thread.joinable()) gate->thread.join();
  delete gate;
  m_Handle = nullptr;
  m_ThreadId = 0xFFFFFFFFu;
}

bool Thread::IsCurrent() const {
  Gate* gate = GateOf(m_Handle);
  return gate && gate->thread.get_id() == std::this_thread::get_id();
}


}  // namespace Utils
