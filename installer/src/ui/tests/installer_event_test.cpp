// The records that carry the installation's events to the window: every record is freed
// exactly once, whether the window took it, the post failed, or it was never delivered
// (the native build runs this under LeakSanitizer).
#include "ui/installer_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(InstallerEvents, PostedRecordsAreTakenOnceAndInOrder) {
  InstallerEventMailbox mailbox;
  std::vector<const void*> queue;  // the message queue
  std::mutex lock;
  const auto post = [&](InstallerEvent* record) {
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(record);
    return true;
  };
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) mailbox.Post(1002, i / 100.0, L"t" + std::to_wstring(i), post);
  });
  worker.join();
  ASSERT_EQ(queue.size(), 100u);
  EXPECT_EQ(mailbox.InFlight(), 100u);
  for (int i = 0; i < 100; ++i) {
    std::unique_ptr<InstallerEvent> event = mailbox.Take(queue[i]);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_Code, 1002);
    EXPECT_DOUBLE_EQ(event->m_Value, i / 100.0);
    EXPECT_EQ(event->m_Text, L"t" + std::to_wstring(i));
  }
  EXPECT_EQ(mailbox.InFlight(), 0u);
  // The same pointer a second time (a replayed message) is not a record any more.
  EXPECT_EQ(mailbox.Take(queue[0]), nullptr);
}

TEST(InstallerEvents, FailedPostFreesTheRecordAtOnce) {
  InstallerEventMailbox mailbox;
  const void* seen = nullptr;
  EXPECT_FALSE(mailbox.Post(2003, 0.0, L"", [&](InstallerEvent* record) {
    seen = record;
    return false;  // the window is gone
  }));
  EXPECT_EQ(mailbox.InFlight(), 0u);
  EXPECT_EQ(mailbox.Take(seen), nullptr);
  EXPECT_FALSE(mailbox.Post(2003, 0.0, L"", nullptr));
}

TEST(InstallerEvents, ForeignPointersAreRefused) {
  InstallerEventMailbox mailbox;
  InstallerEvent stranger;
  EXPECT_EQ(mailbox.Take(&stranger), nullptr);
  EXPECT_EQ(mailbox.Take(nullptr), nullptr);
  EXPECT_EQ(mailbox.Take(reinterpret_cast<const void*>(uintptr_t{0x1234})), nullptr);
}

TEST(InstallerEvents, UndeliveredRecordsGoWithTheMailbox) {
  // Posted from several threads while the receiver takes some: what is left when the
  // window is destroyed is freed by the mailbox (a leak would fail this test natively).
  auto mailbox = std::make_unique<InstallerEventMailbox>();
  std::mutex lock;
  std::vector<const void*> queue;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        mailbox->Post(t, i, L"x", [&](InstallerEvent* record) {
          std::lock_guard<std::mutex> guard(lock);
          queue.push_back(record);
          return true;
        });
    });
  }
  std::atomic<int> taken{0};
  for (int i = 0; i < 60;) {
    std::lock_guard<std::mutex> guard(lock);
    if (static_cast<int>(queue.size()) > i) {
      if (mailbox->Take(queue[i])) ++taken;
      ++i;
    }
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(taken.load(), 60);
  EXPECT_EQ(mailbox->InFlight(), 140u);
  mailbox.reset();
}

}  // namespace
