/*
 * Checks the life of a Utils::Thread: it is created suspended, runs its function after Resume, and
 * is waited for by Join or by the destructor. Results come back through variables that the
 * function captures by reference, so these are declared outside the thread's scope and outlive it.
 */
#include "base/thread.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

TEST(Thread, RunsItsFunctionWithItsArgumentBetweenTheLogLines) {
  zvtest::LogCapture capture;
  int value = 0;
  std::atomic<bool> wasCurrent{false};
  Utils::Thread* self = nullptr;
  {
    Utils::Thread thread(&value, L"ABDEF", [&](void* arg) {
      *static_cast<int*>(arg) = 7;
      wasCurrent = self->IsCurrent();
    });
    // The function reads this pointer on the new thread. Setting it here is early enough, because
    // nothing runs before Resume.
    self = &thread;
    ASSERT_TRUE(thread.HasThread());
    EXPECT_NE(thread.m_ThreadId, 0xFFFFFFFFu);
    EXPECT_EQ(thread.DebuggerName(), "ABDEF");
    EXPECT_FALSE(thread.IsCurrent());
    ASSERT_TRUE(thread.Resume());
    thread.Join();
    // Join gives up the thread and resets its id to the "no thread" value, which the checks after
    // it rely on.
    EXPECT_EQ(thread.m_ThreadId, 0xFFFFFFFFu);
    EXPECT_FALSE(thread.HasThread());
    thread.Join();  // a second join finds no thread and returns at once
    EXPECT_FALSE(thread.Resume());
  }
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(wasCurrent);
  const auto lines = capture.lines();
  // Join has returned, so both lines are in; the function itself logs nothing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(L"(Utils::Thread::CallBack)"), std::wstring::npos) << Utils::WideToUtf8(lines[0]);
  EXPECT_NE(lines[0].find(L": THREAD BEGIN\r\n"), std::wstring::npos);
  EXPECT_NE(lines[1].find(L": THREAD END\r\n"), std::wstring::npos);
}

TEST(Thread, EmptyNameBecomesTAndTheId) {
  Utils::Thread thread(nullptr, L"", [](void*) {});
  // The id is already known before Resume.
  EXPECT_EQ(thread.DebuggerName(), "t" + std::to_string(thread.m_ThreadId));
  thread.Resume();
}

TEST(Thread, DestroyingANeverResumedThreadNeitherRunsNorHangs) {
  std::atomic<bool> ran{false};
  const auto start = std::chrono::steady_clock::now();
  {
    Utils::Thread thread(nullptr, L"idle", [&](void*) { ran = true; });
    ASSERT_TRUE(thread.HasThread());
  }
  EXPECT_FALSE(ran);
  // Catches a destructor that gets through only by waiting out a long timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Thread, DestructorWaitsForTheWork) {
  std::atomic<bool> done{false};
  {
    Utils::Thread thread(nullptr, L"slow", [&](void*) {
      Utils::SleepMs(200);
      done = true;
    });
    thread.Resume();
  }
  // Would still be false if the destructor returned during the 200 ms of work.
  EXPECT_TRUE(done);
}

}  // namespace
