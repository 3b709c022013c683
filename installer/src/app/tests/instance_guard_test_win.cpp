// The single-instance lock on the real named mutex of the session.
#include "app/instance_guard.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(InstanceGuard, OneHolderPerSessionUntilReleased) {
  InstanceGuard first(L"Installer_PDFEditor_test");
  EXPECT_EQ(first.ObjectName(), L"D1A547DB89C0BC61_Installer_PDFEditor_test");
  first.TryAcquire();
  ASSERT_NE(first.m_Mutex, nullptr);
  void* held = first.m_Mutex;
  first.TryAcquire();  // a holder keeps its handle
  EXPECT_EQ(first.m_Mutex, held);

  InstanceGuard second(L"Installer_PDFEditor_test");
  second.TryAcquire();
  EXPECT_EQ(second.m_Mutex, nullptr);

  // The installer's own lock: a name in the session's namespace (no "Global\" prefix).
  EXPECT_EQ(InstanceGuard().ObjectName(), L"D1A547DB89C0BC61_Installer_PDFEditor");

  first.Release();
  EXPECT_EQ(first.m_Mutex, nullptr);
  second.TryAcquire();
  EXPECT_NE(second.m_Mutex, nullptr);
}

}  // namespace
