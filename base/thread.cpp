#include "thread.h"

#include "log.h"

namespace Utils {

unsigned
#ifdef _WIN32
    __stdcall
#endif
    Thread::CallBack(void* self) {
  auto* thread = static_cast<Thread*>(self);
  // Released before it was ever resumed: the work never runs.
  if (!thread->m_Abandoned) {
    ZV_LOG(L"THREAD BEGIN\r\n");
    if (thread->m_Function) thread->m_Function(thread->m_Argument);
    ZV_LOG(L"THREAD END\r\n");
  }
  ExitCurrentThread();
  return 0;
}

}  // namespace Utils
