// The files the program makes and deletes in folders that other programs of the user can
// write: a link planted at the name is never followed, so what it points at survives.
#include "base/system.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Compared after the calls under test: changed or missing bytes would show that one of them
// reached through the link.
const char kVictim[] = "a file the user's programs could not change\r\n";

TEST(OwnFiles, PlainFilesAreProbedDeletedAndMoved) {
  zvtest::TempDir dir(L"zv-own");
  dir.write(L"old.exe", "x");
  // The probe deletes what it finds: old.exe is gone afterwards, and new.exe, absent before, is
  // absent again.
  EXPECT_TRUE(Utils::IsWritablePath(dir.file(L"old.exe")));
  EXPECT_FALSE(Utils::FileExists(dir.file(L"old.exe")));
  EXPECT_TRUE(Utils::IsWritablePath(dir.file(L"new.exe")));
  EXPECT_FALSE(Utils::FileExists(dir.file(L"new.exe")));

  dir.write(L"a.log", "a");
  EXPECT_EQ(Utils::MoveOwnFile(dir.file(L"a.log"), dir.file(L"b.log")), Utils::OwnFileResult::kDone);
  EXPECT_EQ(zvtest::ReadFile(dir.file(L"b.log")), "a");
  dir.write(L"c.log", "c");
  // The new name is never replaced.
  EXPECT_EQ(Utils::MoveOwnFile(dir.file(L"b.log"), dir.file(L"c.log")), Utils::OwnFileResult::kFailed);
  EXPECT_EQ(zvtest::ReadFile(dir.file(L"c.log")), "c");
  // The failed move left b.log in place, so this first delete finds it; the second delete and the
  // move after it then meet an empty name.
  EXPECT_EQ(Utils::RemoveOwnFile(dir.file(L"b.log")), Utils::OwnFileResult::kDone);
  EXPECT_EQ(Utils::RemoveOwnFile(dir.file(L"b.log")), Utils::OwnFileResult::kAbsent);
  EXPECT_EQ(Utils::MoveOwnFile(dir.file(L"b.log"), dir.file(L"d.log")), Utils::OwnFileResult::kAbsent);
}

// Both kinds run through the same checks because they are caught differently: natively a symbolic
// link is no regular file, while a hard link is one with a link count of 2.
TEST(OwnFiles, ALinkAtTheNameIsRefusedAndItsTargetSurvives) {
  struct Case {
    const char* name;
    bool hard;
  };
  for (const Case& c : {Case{"symbolic link", false}, Case{"hard link", true}}) {
    SCOPED_TRACE(c.name);
    zvtest::TempDir dir(L"zv-own-link");
    dir.write(L"victim.dll", kVictim);
    const std::wstring victim = dir.file(L"victim.dll");
    const std::wstring probe = dir.file(L"__Package_VARAruzaz.exe");
    // Declared after dir, so it is destroyed first and the link is gone before the folder is
    // cleared.
    zvtest::PlantedLink link(probe, victim, c.hard);
    ASSERT_TRUE(link.made());

    EXPECT_FALSE(Utils::IsWritablePath(probe));
    EXPECT_EQ(zvtest::ReadFile(victim), kVictim);
    EXPECT_EQ(Utils::RemoveOwnFile(probe), Utils::OwnFileResult::kRefused);
    EXPECT_EQ(Utils::MoveOwnFile(probe, dir.file(L"moved.exe")), Utils::OwnFileResult::kRefused);
    EXPECT_FALSE(Utils::FileExists(dir.file(L"moved.exe")));
    EXPECT_FALSE(Utils::CanCreateNewFile(probe));
    EXPECT_EQ(zvtest::ReadFile(victim), kVictim);
    // Refusing also means leaving the link itself where it was.
    EXPECT_TRUE(Utils::FileExists(probe));
  }
}

TEST(OwnFiles, ADanglingLinkIsNoRoomForANewFile) {
  zvtest::TempDir dir(L"zv-own-dangling");
  const std::wstring probe = dir.file(L"probe.exe");
  dir.write(L"gone.dll", "x");
  {
    zvtest::PlantedLink link(probe, dir.file(L"gone.dll"));
    ASSERT_TRUE(link.made());
    // Either a reported delete or a missing target will do; what counts is that the link now
    // points at nothing.
    ASSERT_TRUE(Utils::RemoveFile(dir.file(L"gone.dll")) || !Utils::FileExists(dir.file(L"gone.dll")));
    // Creating at the name would create the file the link points at.
    EXPECT_FALSE(Utils::CanCreateNewFile(probe));
    // The link still occupies the name although its target is gone. Natively RemoveOwnFile refuses
    // it, and the probe answers false without trying to create a file.
    EXPECT_FALSE(Utils::IsWritablePath(probe));
    // Natively, a file created through the link would still be here, since the probe's own unlink
    // takes away the link and not the target.
    EXPECT_FALSE(Utils::FileExists(dir.file(L"gone.dll")));
  }
}

}  // namespace
