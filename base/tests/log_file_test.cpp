// The log's file: whole lines from several threads, the earlier run kept as ".1", the
// cap with its note and the result that passes it, and the debugger lines copied.
#include "base/log_file.h"

#include "base/log.h"
#include "base/system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadAll(const std::wstring& path) {
  // Binary mode keeps "\r\n" as written; text mode on Windows would turn it into "\n" and hide
  // wrong line ends.
  std::ifstream in(Utils::WideToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // For "a\r\nb\r\n" the loop collects "a" and "b" and leaves start at 6, the size of the text; an
  // unfinished last line leaves start short of it.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the file does not end with a whole line";
  return lines;
}

TEST(LogFile, KeepsThePreviousRunAndEndsEveryLine) {
  zvtest::TempDir dir(L"zv-logfile");
  const std::wstring path = dir.file(L"run.log");
  // An older ".1" is already in place, so Open has to replace it and not merely rename onto a free
  // name.
  dir.write(L"run.log.1", "the run before the previous one\r\n");
  dir.write(L"run.log", "the previous run\r\n");

  Utils::LogFile file;
  ASSERT_TRUE(file.Open(path));
  file.Write(L"no line end");
  file.Write(L"line feed only\n");
  // Two line ends in the input must come out as one, and the Chinese text as UTF-8 bytes.
  file.Write(L"中文 消息\r\n\r\n");
  file.Close();
  file.Write(L"after the close");  // dropped, no crash

  EXPECT_EQ(ReadAll(path), "no line end\r\nline feed only\r\n\xe4\xb8\xad\xe6\x96\x87 \xe6\xb6\x88\xe6\x81\xaf\r\n");
  EXPECT_EQ(ReadAll(path + L".1"), "the previous run\r\n");
}

TEST(LogFile, CapLeavesOutLinesWithOneNoteButNotTheResult) {
  zvtest::TempDir dir(L"zv-logfile");
  const std::wstring path = dir.file(L"capped.log");
  Utils::LogFile file;
  ASSERT_TRUE(file.Open(path, 100));
  for (int i = 0; i < 50; ++i) file.Write(L"event " + std::to_wstring(i));
  // The second argument lets this line through although the cap has been reached.
  file.Write(L"result: exit code 0", true);
  file.Close();

  const std::vector<std::string> lines = Lines(ReadAll(path));
  // Guards the index two from the end used below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "event 0");
  EXPECT_NE(lines[lines.size() - 2].find("cap of 100 bytes"), std::string::npos) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "result: exit code 0");
  size_t events = 0;
  // rfind from position 0 matches only at the start of the line, and each match adds 1.
  for (const std::string& line : lines) events += line.rfind("event ", 0) == 0;
  // Ten lines of 9 bytes with their line ends and "event 10" fill the 100 bytes.
  EXPECT_EQ(events, 11u);
}

TEST(LogFile, UnopenablePathLeavesNoFile) {
  zvtest::TempDir dir(L"zv-logfile");
  Utils::LogFile file;
  // The folder is never created, so Open has to fail.
  EXPECT_FALSE(file.Open(dir.file(L"missing folder") + Utils::PathSeparator() + L"x.log"));
  EXPECT_FALSE(file.IsOpen());
  file.Write(L"nowhere");
}

// The log lies in the user's temporary folder: a link planted at either of its names
// must not turn the move to ".1", or the new file, into a delete, a replacement or a
// truncation of the file it points at.
TEST(LogFile, ALinkAtEitherNameLeavesItsTargetUntouched) {
  const std::string victimBytes = "a file the user's programs could not change\r\n";
  struct Case {
    const char* name;
    const wchar_t* linkName;
    bool hard;
    bool opens;              // the run still gets its file
    const char* previous;    // what ".1" then holds, when it is not the link
  };
  const Case cases[] = {
      {"symbolic link at .1", L"run.log.1", false, true, nullptr},
      {"hard link at .1", L"run.log.1", true, true, nullptr},
      {"symbolic link at the log", L"run.log", false, false, "the run before the previous one\r\n"},
      {"hard link at the log", L"run.log", true, false, "the run before the previous one\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempDir dir(L"zv-logfile-link");
    const std::wstring path = dir.file(L"run.log");
    const std::wstring victim = dir.file(L"victim.ini");
    dir.write(L"victim.ini", victimBytes);
    if (std::wstring(c.linkName) == L"run.log") dir.write(L"run.log.1", "the run before the previous one\r\n");
    else dir.write(L"run.log", "the previous run\r\n");
    {
      zvtest::PlantedLink link(dir.file(c.linkName), victim, c.hard);
      ASSERT_TRUE(link.made());
      Utils::LogFile file;
      EXPECT_EQ(file.Open(path), c.opens);
      file.Write(L"this run");
      file.Close();
      EXPECT_EQ(ReadAll(victim), victimBytes);
      EXPECT_TRUE(Utils::FileExists(dir.file(c.linkName)));
      if (c.opens) EXPECT_EQ(ReadAll(path), "this run\r\n");
      if (c.previous) EXPECT_EQ(ReadAll(path + L".1"), c.previous);
    }
    EXPECT_EQ(ReadAll(victim), victimBytes);
  }
}

// What ZV_LOG sends to the debugger output goes to the file too, and ZV_FILE_LOG to the
// file alone; lines of many threads arrive whole.
TEST(LogFile, TakesTheLogLinesOfEveryThreadWhole) {
  zvtest::TempDir dir(L"zv-logfile");
  const std::wstring path = dir.file(L"threads.log");
  Utils::LogFile file;
  ASSERT_TRUE(file.Open(path));
  zvtest::LogCapture debugger;
  // The log now points at a local object, so it must be detached before that object is closed or
  // destroyed.
  Utils::SetLogFile(&file);
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) ZV_LOG(L"thread %d line %d %ls\r\n", t, i, std::wstring(40, L'x').c_str());
    });
  // All threads are done before the file is detached, so none can lose a line or use it
  // afterwards.
  for (std::thread& thread : threads) thread.join();
  ZV_FILE_LOG(false, L"for the file alone\r\n");
  Utils::SetLogFile(nullptr);
  ZV_LOG(L"after the file is gone\r\n");
  file.Close();

  // 8 * 200 thread lines plus the one logged after the file was detached make 1601.
  EXPECT_EQ(debugger.lines().size(), size_t(kThreads * kLines + 1));
  EXPECT_FALSE(debugger.contains(L"for the file alone"));
  const std::vector<std::string> lines = Lines(ReadAll(path));
  // Also 1601, but here the extra line is the one meant for the file alone.
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines + 1));
  const std::string tail = " " + std::string(40, 'x');
  // The last line is left out because it has no run of "x" at its end. For the others, the prefix
  // at the start and the 41-character tail at the end show that no line was cut or mixed with
  // another.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_EQ(line.rfind("<P", 0), 0u) << line;
    ASSERT_NE(line.find("><T"), std::string::npos) << line;
    ASSERT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << line;
  }
  EXPECT_NE(lines.back().find("for the file alone"), std::string::npos);
}

}  // namespace
