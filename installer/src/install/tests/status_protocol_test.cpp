// The status protocol, the command lines and the folder rules, as functions of their
// inputs.
#include "app/settings.h"
#include "install/install_folder.h"
#include "install/installer.h"
#include "install/locations.h"
#include "install/registry.h"
#include "install/uninstaller.h"
#include "base/cmdline.h"
#include "base/text.h"
#include "event_recorder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>

using zvtest::Event;

namespace {

// One row of the Parse tables. The chunk goes to a fresh object in a single call, and the events
// must match exactly in number, order, code, number and text, so a row with no events also proves
// that nothing was sent.
struct ParseCase {
  const char* name;
  std::wstring chunk;
  std::vector<Event> events;
  // The return value of Parse: 0 when the chunk holds no final status, 1 after a success, 1000
  // after a failure or an error. When several stand in one chunk, the last one decides.
  int result;
};

TEST(PackageStatus, EveryKeyGivesItsEvent) {
  // One character over the longest value kept. Such a value is not cut to 771 characters but
  // replaced by an empty one, and its event is still sent.
  const std::wstring longText(772, L'x');
  const std::wstring maxText(771, L'y');
  // Each expected event is a code, a number and a text. Detentions wrap like unsigned 32-bit
  // values, so -1 becomes 4294967295, and reading stops at the first character that does not fit,
  // so " 2500ms" gives 2500. An unknown startup style falls back to 0, the number of NonStartup.
  // Parse takes the end of the chunk as the end of a line, which is why "State=Fail" counts
  // without a line feed.
  const std::vector<ParseCase> cases = {
      {"progress, folder, success", L"Progress=0.5\nInstPath=D:\\产品 A\nState=Success\n",
       {{2002, 0.5, L""}, {3000, 0.0, L"D:\\产品 A"}, {2003, 0.0, L""}}, 1},
      {"state trimmed", L"State= Success \r\n", {{2003, 0.0, L""}}, 1},
      {"state is case-sensitive", L"State=success\nState=FAIL\n", {}, 0},
      {"state fail", L"State=Fail", {{2004, 0.0, L"安装包安装失败"}}, 1000},
      {"error keeps its text", L"Error=磁盘已满\n", {{2004, 1000.0, L"磁盘已满"}}, 1000},
      {"last terminal status wins, all are sent", L"State=Fail\nState=Success\n",
       {{2004, 0.0, L"安装包安装失败"}, {2003, 0.0, L""}}, 1},
      {"key names are case-sensitive and anchored", L"progress=0.5\n Progress=0.5\nXInstPath=a\n", {}, 0},
      {"two names for one fact", L"ExePath=a.exe\nStartExe=b.exe\nUninstExePath=u1\nUninstExe=u2\n",
       {{3001, 0.0, L"a.exe"}, {3001, 0.0, L"b.exe"}, {3002, 0.0, L"u1"}, {3002, 0.0, L"u2"}}, 0},
      {"uninstaller record, page, message", L"UninstEp=C:\\p\\uninst.ep\nStartUrl=http://h/p?q=1\nMessage=你好",
       {{3003, 0.0, L"C:\\p\\uninst.ep"}, {3004, 0.0, L"http://h/p?q=1"}, {3009, 0.0, L"你好"}}, 0},
      {"startup styles", L"StartupStyle=NonStartup\nStartupStyle= AutoStartup\nStartupStyle=UserStartup\nStartupStyle=Other",
       {{3005, 0.0, L""}, {3005, 1.0, L""}, {3005, 2.0, L""}, {3005, 0.0, L""}}, 0},
      {"detentions are unsigned 32-bit", L"TopShowDetention=-1\nFinsihCloseDetention= 2500ms\nTopShowDetention=x",
       {{3007, 4294967295.0, L""}, {3008, 2500.0, L""}, {3007, 0.0, L""}}, 0},
      {"numbers by scanning rules", L"Progress= 0.25abc\nProgress=abc\n",
       {{2002, 0.25, L""}, {2002, 0.0, L""}}, 0},
      {"771 characters kept, 772 dropped, empty empty",
       L"Message=" + maxText + L"\nMessage=" + longText + L"\nMessage=\n",
       {{3009, 0.0, maxText}, {3009, 0.0, L""}, {3009, 0.0, L""}}, 0},
      {"version and unknown keys send nothing", L"InstallVersion=1.2.3\nFoo=bar\n\n", {}, 0},
      {"a cut line is only a fragment", L"Sta", {}, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::EventRecorder recorder;
    // The installer is only built, never started: Parse is called directly and reports through the
    // recorder's callback. A new pair for each row keeps the events of one row out of the next.
    CInstaller installer(recorder.Callback(), L"\"p.exe\"", L"", true, true, true);
    EXPECT_EQ(installer.Parse(c.chunk), c.result);
    EXPECT_EQ(recorder.Events(), c.events);
  }
}

// A package whose C runtime writes in text mode ends every line with CR LF.
TEST(PackageStatus, CrLfLinesGiveTheSameValues) {
  const std::wstring folder = L"C:\\Program Files\\DIDUDOvevav";
  // At exactly 771 characters the carriage return would make the value 772 long and so lose it.
  // The row that uses this text therefore shows that the CR is removed before the length is
  // checked.
  const std::wstring maxText(771, L'y');
  // Every CR at the end of a line goes, however many there are, while one in the middle of a value
  // belongs to the value. "Message=\r\r\n" thus gives an empty text and "a\rb\r\n" gives "a\rb".
  const std::vector<ParseCase> cases = {
      {"paths and addresses",
       L"InstPath=" + folder + L"\r\nExePath=" + folder + L"\\ZelvanPDF.exe\r\nUninstEp=" + folder +
           L"\\uninst.ep\r\nStartUrl=https://h/p\r\nUninstExe=u.exe\r\n",
       {{3000, 0.0, folder}, {3001, 0.0, folder + L"\\ZelvanPDF.exe"}, {3003, 0.0, folder + L"\\uninst.ep"},
        {3004, 0.0, L"https://h/p"}, {3002, 0.0, L"u.exe"}},
       0},
      {"numbers and styles", L"Progress=0.5\r\nTopShowDetention=3000\r\nStartupStyle=AutoStartup\r\n",
       {{2002, 0.5, L""}, {3007, 3000.0, L""}, {3005, 1.0, L""}}, 0},
      {"message and error", L"Message=你好\r\nError=磁盘已满\r\r\n", {{3009, 0.0, L"你好"}, {2004, 1000.0, L"磁盘已满"}}, 1000},
      {"the CR does not count against the length", L"Message=" + maxText + L"\r\n", {{3009, 0.0, maxText}}, 0},
      {"a value of CRs only is empty", L"Message=\r\r\n", {{3009, 0.0, L""}}, 0},
      {"a CR inside a value stays", L"Message=a\rb\r\n", {{3009, 0.0, L"a\rb"}}, 0},
      {"state", L"State=Success\r\n", {{2003, 0.0, L""}}, 1},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::EventRecorder recorder;
    CInstaller installer(recorder.Callback(), L"\"p.exe\"", L"", true, true, true);
    EXPECT_EQ(installer.Parse(c.chunk), c.result);
    EXPECT_EQ(recorder.Events(), c.events);
  }
  // The uninstaller's parser has to drop the CR as well. The error is sent first, but the later
  // success sets the result to 1.
  zvtest::EventRecorder recorder;
  CUninstaller uninstaller(recorder.Callback(), L"u.exe", L"D:\\p");
  EXPECT_EQ(uninstaller.Parse(L"Error=程序正在运行\r\nState=Success\r\n"), 1);
  EXPECT_EQ(recorder.Events(), (std::vector<Event>{{5005, 0.0, L"程序正在运行"}, {5003, 0.0, L""}}));
}

// Reads cut the output anywhere; the lines are what the package wrote.
TEST(StatusLines, AssembledAcrossReads) {
  struct Case {
    const char* name;
    // Each entry is passed to Feed as one read, so the borders between entries are the places
    // where the output is cut.
    std::vector<std::string> reads;
    std::vector<std::string> lines;  // the lines as they complete
    // Null means that Finish must return false because nothing is left over. An empty string here
    // would instead ask for an unterminated line without characters.
    const char* last;                // the unterminated last line, or null
  };
  // Two characters of three bytes each. A cut after four bytes leaves the second character with
  // one byte in the first read and two in the next, so the assembler has to join bytes before
  // anything decodes them.
  const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";  // 中文, cut inside a character below
  // The assembler splits at LF only and leaves a CR in the line, since removing it is the parser's
  // work. In the NUL row the length 23 is spelled out because a string built from the bare literal
  // would end at the NUL, after 9 characters. The NUL itself disappears from the line, and empty
  // lines are handed out like others.
  const std::vector<Case> cases = {
      {"whole lines", {"State=Fail\nProgress=1\n"}, {"State=Fail", "Progress=1"}, nullptr},
      {"a line cut in two", {"Sta", "te=Fail\n"}, {"State=Fail"}, nullptr},
      {"cut in three, at the LF", {"Message=a", "b", "\n"}, {"Message=ab"}, nullptr},
      {"a character cut by a read", {"Message=" + utf8.substr(0, 4), utf8.substr(4) + "\n"}, {"Message=" + utf8},
       nullptr},
      {"CR LF cut between CR and LF", {"InstPath=C:\\a\r", "\n"}, {"InstPath=C:\\a\r"}, nullptr},
      {"a last line without LF", {"Progress=0.5\nState=Fa", "il"}, {"Progress=0.5"}, "State=Fail"},
      {"NUL bytes drop nothing after them", {std::string("Message=a\0b\nState=Fail\n", 23)},
       {"Message=ab", "State=Fail"}, nullptr},
      {"empty lines", {"\n\n"}, {"", ""}, nullptr},
      {"nothing", {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The assembler carries an unfinished line from one read to the next, so each case needs its
    // own.
    StatusLineAssembler assembler;
    std::vector<std::string> lines;
    // Feed returns just the lines completed by that read. Collecting them over all reads gives the
    // same list wherever the cuts fall.
    for (const std::string& read : c.reads)
      for (std::string& line : assembler.Feed(read.data(), read.size())) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    std::string last;
    // Finish is called once the reads are over. It tells by its return value whether an
    // unterminated line was waiting and puts that line into last.
    EXPECT_EQ(assembler.Finish(last), c.last != nullptr);
    if (c.last) {
      EXPECT_EQ(last, c.last);
    }
    EXPECT_FALSE(assembler.Finish(last)) << "the last line is handed out once";
  }

  // A line without end is kept to its first kMaxLineBytes bytes, and the next line is whole.
  StatusLineAssembler assembler;
  // Three times the limit, so the line is far too long before any LF arrives and the assembler has
  // to discard bytes while it waits for the end.
  const std::string flood(3 * StatusLineAssembler::kMaxLineBytes, 'm');
  // The 8 added to the length is the "Message=" prefix. No line comes back yet because the flood
  // has no LF.
  EXPECT_TRUE(assembler.Feed(("Message=" + flood).data(), flood.size() + 8).empty());
  // The 16 bytes are "tail" with its LF (5) and "State=Fail" with its LF (11). The tail still
  // belongs to the flooded line and is dropped, and its LF ends that line so that the next one
  // starts clean.
  const std::vector<std::string> lines = assembler.Feed("tail\nState=Fail\n", 16);
  ASSERT_EQ(lines.size(), 2u);
  // The limit covers the whole line with its key, so "Message=" uses up 8 of the bytes kept.
  EXPECT_EQ(lines[0].size(), StatusLineAssembler::kMaxLineBytes);
  EXPECT_EQ(lines[1], "State=Fail");
}

TEST(PackageExit, OnlySuccessCodesAreASuccess) {
  struct Case {
    uint32_t code;
    bool success;
    // Null for the success codes, for which no failure text is asked.
    const wchar_t* text;
  };
  // The rows fix where the notation changes: 0xBFFFFFFF is still written in decimal as 3221225471,
  // while 0xC0000005 and the codes above it appear in hexadecimal with eight digits.
  const Case cases[] = {
      {0, true, nullptr},
      {3010, true, nullptr},  // success, restart needed
      {1641, true, nullptr},  // success, restart started
      {1, false, L"安装包安装失败，退出码 1"},
      {5, false, L"安装包安装失败，退出码 5"},
      {3011, false, L"安装包安装失败，退出码 3011"},
      {0xBFFFFFFFu, false, L"安装包安装失败，退出码 3221225471"},
      {0xC0000005u, false, L"安装包安装失败，退出码 0xC0000005"},  // access violation
      {0xC0000409u, false, L"安装包安装失败，退出码 0xC0000409"},
      {0xFFFFFFFFu, false, L"安装包安装失败，退出码 0xFFFFFFFF"},  // -1, also "the code is not known"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(StatusProtocol::IsSuccessExitCode(c.code), c.success);
    if (c.text) {
      EXPECT_EQ(StatusProtocol::ExitCodeFailureText(c.code), c.text);
    }
  }
}

TEST(PackageStatus, ExePathIsLogged) {
  zvtest::LogCapture log;
  // Without a callback the parser must still do its work, here writing the log line.
  CInstaller installer(nullptr, L"\"p.exe\"", L"", true, true, true);
  installer.Parse(L"ExePath=C:\\产品\\a.exe\n");
  // An assertion that stops the test, because the next step reads the first element.
  ASSERT_EQ(log.lines().size(), 1u);
  const std::wstring line = log.lines()[0];
  EXPECT_NE(line.find(L"(CInstaller::Parse)"), std::wstring::npos) << Utils::WideToUtf8(line);
  // The expected ending is 20 characters long: 9 for "ExePath: " and 11 for the path. Only the
  // ending is compared, so whatever the logger puts in front is free to change.
  EXPECT_EQ(line.substr(line.size() - 20), L"ExePath: C:\\产品\\a.exe");
}

TEST(PackageStatus, EncodeSetsTheCodePage) {
  // Blanks around the value are ignored, but the names must be in capitals: "utf8" is treated like
  // the unknown "GBK" and gives 0, the system code page.
  const std::vector<std::pair<std::wstring, unsigned>> cases = {
      {L"Encode=UTF8\n", 65001}, {L"Encode= ACP \n", 0}, {L"Encode=936\r\n", 936},
      {L"Encode=utf8\n", 0}, {L"Encode=GBK\n", 0},
      // Code pages the system does not have: decoding with them gives nothing at all.
      {L"Encode=99999\n", 1252}, {L"Encode=-1\n", 1252}};
  for (const auto& [chunk, codePage] : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(chunk));
    CInstaller installer(nullptr, L"\"p.exe\"", L"", true, true, true);
    // A start value that is neither 0 nor UTF-8 separates the two outcomes: 0 means the parser
    // chose the system code page, 1252 means it left the setting alone.
    installer.m_CodePage = 1252;
    EXPECT_EQ(installer.Parse(chunk), 0);
    EXPECT_EQ(installer.m_CodePage, codePage);
  }
}

// The uninstaller has its own event codes, and a failed state and an error share 5005. Keys that
// only the package may send must produce neither an event nor a result.
TEST(UninstallStatus, ReducedKeySet) {
  const std::vector<ParseCase> cases = {
      {"progress and success", L"Progress=0.3\nState= Success\n", {{5002, 0.3, L""}, {5003, 0.0, L""}}, 1},
      {"fail", L"State=Fail\n", {{5005, 0.0, L"安装包卸载失败"}}, 1000},
      {"error", L"Error=程序正在运行\n", {{5005, 0.0, L"程序正在运行"}}, 1000},
      {"package-only keys ignored", L"InstPath=a\nMessage=b\nTopShowDetention=1\nState=success\n", {}, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::EventRecorder recorder;
    CUninstaller uninstaller(recorder.Callback(), L"u.exe", L"D:\\p");
    EXPECT_EQ(uninstaller.Parse(c.chunk), c.result);
    EXPECT_EQ(recorder.Events(), c.events);
  }
  // Only the two names count; a number means the system code page here.
  CUninstaller uninstaller(nullptr, L"u.exe", L"D:\\p");
  uninstaller.Parse(L"Encode=UTF8\n");
  EXPECT_EQ(uninstaller.m_CodePage, 65001u);
  // The same object is used again on purpose: it holds 65001 from the line before, so the 0 proves
  // that the number reset the code page and did not merely leave it untouched.
  uninstaller.Parse(L"Encode=936\n");
  EXPECT_EQ(uninstaller.m_CodePage, 0u);
}

TEST(PackageCommandLine, SwitchesInTheirOrder) {
  struct Case {
    const char* name;
    std::wstring dir, lang, instCmd;
    bool admin, authorization, desktop, quick;
    std::wstring expected;
  };
  const std::wstring head = L"\"C:\\t\\__Package_VARAruzaz.exe\" /S -console=show -version=1.0.0";
  // An empty language, extra command or folder leaves its switch out altogether instead of writing
  // an empty one. The folder is written twice, quoted in -instdir and raw in /D=, which comes last
  // because nothing after an unquoted folder with blanks could be told apart from it.
  const std::vector<Case> cases = {
      {"everything", L"D:\\安装 目录\\DIDUDOvevav", L"zh-CN", L"-x=1 /y", true, false, true, false,
       head + L" -adminact=true -authorizationact=false -dsc=true -ssc=false -inslang=\"zh-CN\" -x=1 /y"
              L" -instdir=\"D:\\安装 目录\\DIDUDOvevav\" /D=D:\\安装 目录\\DIDUDOvevav"},
      {"folder without blanks is still quoted", L"D:\\Apps", L"", L"", false, true, false, true,
       head + L" -adminact=false -authorizationact=true -dsc=false -ssc=true -instdir=\"D:\\Apps\" /D=D:\\Apps"},
      {"no folder, no folder switches", L"", L"", L"", true, true, true, true,
       head + L" -adminact=true -authorizationact=true -dsc=true -ssc=true"},
  };
  // BuildCommandLine reads the extra switches from the shared settings, so the old value is kept
  // here and put back after the loop for the tests that follow.
  const std::wstring savedInstCmd = Settings().m_InstCmd;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().m_InstCmd = c.instCmd;
    // The constructor takes desktop, quick and admin in this order, which differs from the order
    // of the fields in the table. All are bool, so the compiler would not notice a swap.
    CInstaller installer(nullptr, L"\"C:\\t\\__Package_VARAruzaz.exe\"", c.dir, c.desktop, c.quick, c.admin);
    installer.m_AuthorizationAct = c.authorization;
    installer.m_InstLang = c.lang;
    EXPECT_EQ(installer.BuildCommandLine(), c.expected);
  }
  Settings().m_InstCmd = savedInstCmd;
}

// The package reads its switches with CommandLineToArgvW: every folder must come back
// from -instdir as it went in, and the switches after it must stay switches.
TEST(PackageCommandLine, FolderSurvivesTheSplit) {
  struct Case {
    const char* name;
    std::wstring dir;
    std::wstring instdirSwitch;  // as written on the line
  };
  const std::vector<Case> cases = {
      {"ordinary folder", L"D:\\安装 目录\\DIDUDOvevav", L"-instdir=\"D:\\安装 目录\\DIDUDOvevav\""},
      {"trailing backslash", L"C:\\Some\\Folder\\", L"-instdir=\"C:\\Some\\Folder\\\\\""},
      {"drive root", L"D:\\", L"-instdir=\"D:\\\\\""},
      {"two trailing backslashes", L"C:\\a b\\\\", L"-instdir=\"C:\\a b\\\\\\\\\""},
      {"backslashes inside stay single", L"\\\\server\\share\\x", L"-instdir=\"\\\\server\\share\\x\""},
  };
  const std::wstring savedInstCmd = Settings().m_InstCmd;
  Settings().m_InstCmd = L"-x=1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CInstaller installer(nullptr, L"\"C:\\t\\__Package_VARAruzaz.exe\"", c.dir, true, true, true);
    installer.m_InstLang = L"zh-CN";
    const std::wstring line = installer.BuildCommandLine();
    // The extra switches must stand right before -instdir, and the folder after /D= is the plain
    // one, without quotes or doubled backslashes.
    EXPECT_NE(line.find(L" -x=1 " + c.instdirSwitch + L" /D=" + c.dir), std::wstring::npos) << Utils::WideToUtf8(line);
    // What the package splits: the line up to its raw, unquoted last switch.
    const std::vector<std::wstring> args = Utils::SplitCommandLine(line.substr(0, line.rfind(L" /D=")));
    // The program, seven fixed switches, the language, the extra switch and the folder make 11.
    // The check has to stop the test, as the lines below index up to 10.
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args[8], L"-inslang=zh-CN");
    EXPECT_EQ(args[9], L"-x=1");
    EXPECT_EQ(args[10], L"-instdir=" + c.dir);
  }
  Settings().m_InstCmd = savedInstCmd;
}

TEST(UninstallCommandLine, CopyQuotedFolderLast) {
  // The path of the copy is quoted but otherwise passed on as it is, even with two backslashes in
  // a row. The folder after _?= contains a blank and stays unquoted, so it has to be the end of
  // the line.
  EXPECT_EQ(BuildUninstallCommandLine(L"C:\\Temp dir\\~KorvelTemp.92482B06FB471E17\\\\DIDUDOvevav_un_asa.exe",
                                      true, false, L"D:\\产品 A\\DIDUDOvevav"),
            L"\"C:\\Temp dir\\~KorvelTemp.92482B06FB471E17\\\\DIDUDOvevav_un_asa.exe\" /S -adminact=true"
            L" -authorizationact=false -console=show _?=D:\\产品 A\\DIDUDOvevav");
}

TEST(InstallFolders, CustomFolderRules) {
  const std::wstring def = L"C:\\Users\\u\\AppData\\Roaming\\korvel\\DIDUDOvevav";
  struct Case {
    const char* name;
    std::wstring text;
    // Passed in by the caller. It decides whether the product folder is appended, so a folder that
    // merely ends in the product name still gets a second one.
    bool isDefault;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"forward slashes", L"D:/Apps", false, L"D:\\Apps\\DIDUDOvevav"},
      {"the default stays as it is", def, true, def},
      {"a product folder that is not the default gets another", L"D:\\Apps\\DIDUDOvevav", false,
       L"D:\\Apps\\DIDUDOvevav\\DIDUDOvevav"},
      {"trailing separator joins without a second one", L"D:\\", false, L"D:\\DIDUDOvevav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CustomInstallDirFor(c.text, c.isDefault, def), c.expected);
  }
}

TEST(InstallFolders, DeviceNamesAreNoFolders) {
  struct Case {
    std::wstring folder;
    bool device;
  };
  // The rows fit one rule: take each part of the path, cut it at the first dot or colon, strip
  // trailing blanks and compare without regard to case. "nul .txt" becomes "nul" and is a device.
  // The whole remainder has to match, and the digit after com or lpt must be 1 to 9, so "com10",
  // "com0" and "console" are ordinary names.
  const Case cases[] = {
      {L"C:\\con\\x", true},
      {L"C:\\CON", true},
      {L"D:\\a\\Nul.txt\\b", true},
      {L"D:\\a\\aux.tar.gz", true},
      {L"C:\\prn\\", true},
      {L"C:\\Apps\\com1", true},
      {L"C:\\Apps\\COM9\\x", true},
      {L"C:\\Apps\\lpt5.log", true},
      {L"C:\\con \\x", true},       // trailing blanks are stripped
      {L"C:\\con...\\x", true},     // trailing dots too
      {L"C:\\nul .txt\\x", true},   // blanks before the extension do not count
      {L"C:\\con:stream\\x", true},
      {L"C:/Program Files/aux", true},
      {L"C:\\Apps\\com0", false},
      {L"C:\\Apps\\com10", false},
      {L"C:\\Apps\\lpt", false},
      {L"C:\\console\\x", false},
      {L"C:\\acon\\x", false},
      {L"C:\\Program Files\\DIDUDOvevav", false},
      {L"D:\\安装 目录\\nul安装", false},
      {L"C:\\", false},
      {L"C:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.folder));
    EXPECT_EQ(FolderNamesDevice(c.folder), c.device);
  }
}

TEST(InstallFolders, DefaultFolderRules) {
  struct Case {
    const char* name;
    DefaultDirInputs in;
    std::wstring expected;
  };
  const std::wstring appData = L"C:\\Users\\u\\AppData\\Roaming";
  // The inputs are filled by position: the previous folder, whether its uninstaller is there, two
  // conditions for the per-user folder, then APPDATA and the 32-bit and the plain program files
  // folders. Both conditions and a non-empty APPDATA are needed for the per-user folder; if one is
  // missing, the 32-bit folder is used, and the plain one when that is empty. Reordering the
  // fields of DefaultDirInputs would silently change what these rows test.
  const std::vector<Case> cases = {
      {"previous installation kept", {L"E:\\old", true, true, true, appData, L"C:\\PF86", L""}, L"E:\\old"},
      {"previous installation without uninstaller", {L"E:\\old", false, true, true, appData, L"C:\\PF86", L""},
       appData + L"\\korvel\\DIDUDOvevav"},
      {"standard user elevated by another account", {L"", false, false, true, appData, L"C:\\PF86", L""},
       L"C:\\PF86\\DIDUDOvevav"},
      {"no token rights", {L"", false, true, false, appData, L"C:\\PF86", L""}, L"C:\\PF86\\DIDUDOvevav"},
      {"no APPDATA", {L"", false, true, true, L"", L"C:\\PF86", L""}, L"C:\\PF86\\DIDUDOvevav"},
      {"no 32-bit program files folder", {L"", false, false, false, L"", L"", L"C:\\PF"}, L"C:\\PF\\DIDUDOvevav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultInstallDirFor(c.in), c.expected);
  }
  // The second argument is only the fallback for an empty first one.
  EXPECT_EQ(DataDirFor(appData, L"C:\\Docs"), appData + L"\\KorvelData\\DIDUDOvevav");
  EXPECT_EQ(DataDirFor(L"", L"C:\\Users\\Public\\Documents"),
            L"C:\\Users\\Public\\Documents\\KorvelData\\DIDUDOvevav");
}

TEST(InstallFolders, FolderTreeLevels) {
  std::vector<std::wstring> levels;
  ASSERT_TRUE(FolderTreeLevels(L"C:\\a b\\中文", levels));
  // Parents come before their children and end in a backslash. The last level keeps the form of
  // the input, with or without one.
  EXPECT_EQ(levels, (std::vector<std::wstring>{L"C:\\", L"C:\\a b\\", L"C:\\a b\\中文"}));
  ASSERT_TRUE(FolderTreeLevels(L"C:\\a\\", levels));
  // The vector still held three levels from the call above, so this also shows that the function
  // replaces the contents and does not append.
  EXPECT_EQ(levels, (std::vector<std::wstring>{L"C:\\", L"C:\\a\\"}));

  // "C:\" and 257 more characters make 260, the longest path accepted.
  const std::wstring at260 = L"C:\\" + std::wstring(257, L'x');
  EXPECT_TRUE(FolderTreeLevels(at260, levels));
  EXPECT_FALSE(FolderTreeLevels(at260 + L"y", levels));  // 261 characters
  // A refused path also clears the levels left by the successful call before it, so a caller
  // cannot work on old ones.
  EXPECT_TRUE(levels.empty());
}

TEST(PreviousInstall, UninstallerAndSkipRules) {
  EXPECT_EQ(UninstallerPathFor(L"D:\\p", L""), L"D:\\p\\uninst.ep");
  EXPECT_EQ(UninstallerPathFor(L"D:\\p", L"D:\\p\\u.exe"), L"D:\\p\\u.exe");
  EXPECT_EQ(UninstallerPathFor(L"", L""), L"");

  struct Case {
    std::wstring relative, isOverride;
    bool skip;
  };
  // Only exactly "." together with exactly "false" skips the uninstallation. Neither blanks nor
  // case are forgiven, so "False" and " false" do not skip.
  const std::vector<Case> cases = {{L".", L"false", true},   {L".", L"False", false}, {L".", L"true", false},
                                   {L".", L" false", false}, {L"..\\x", L"false", false},
                                   {L"", L"false", false},   {L".\\", L"false", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.relative + L" / " + c.isOverride));
    EXPECT_EQ(SkipUninstallRule(c.relative, c.isOverride), c.skip);
  }
}

}  // namespace

namespace {

// Numbers follow the same rules in any process locale: the window's thread may set one
// (a decimal comma, for instance) while the worker reads the package's lines.
TEST(StatusProtocol, NumbersReadTheSameInAnyLocale) {
  struct Case {
    std::wstring text;
    double value;
  };
  // Reading stops at the first character that does not fit: "0,5" gives 0 because the comma never
  // counts, and the superscript two after the 1 is no digit. Too large a number becomes infinity
  // with its sign, and too small a one becomes 0.
  const Case cases[] = {
      {L"0.5", 0.5}, {L"  0.25", 0.25}, {L"+0.75", 0.75}, {L"-1", -1.0}, {L"0.5x", 0.5}, {L"1e400", HUGE_VAL},
      {L"-1e400", -HUGE_VAL}, {L"1e-400", 0.0}, {L"", 0.0}, {L"abc", 0.0}, {L"+-1", 0.0}, {L"0,5", 0.0},
      {L"1\u00b2", 1.0},
  };
  // A null locale only asks for the current name. The name is copied because later calls of
  // setlocale may overwrite the buffer it is returned in.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // "French" is the run time's name on Windows; natively, whichever such locale exists.
  std::vector<const char*> locales = {"C"};
  for (const char* name : {"French", "fr_FR.UTF-8", "de_DE.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) locales.push_back(name);
  // Trying a locale also sets it, so the original has to be restored after the search.
  std::setlocale(LC_NUMERIC, saved.c_str());
#ifdef _WIN32
  EXPECT_GT(locales.size(), 1u) << "no locale with a decimal comma to read numbers in";
#endif
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_NUMERIC, locale), nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(Utils::WideToUtf8(c.text));
      // The values are compared exactly, which works because fractions such as 0.5, 0.25 and 0.75
      // have exact binary forms.
      EXPECT_EQ(StatusProtocol::ReadDouble(c.text), c.value);
    }
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Random output cut at random places: whatever arrives, the parsers send only their own
// codes, at most one event a line, and never read outside the text.
TEST(StatusProtocol, RandomChunksStayWithinTheRules) {
  // Whole keys and values are mixed with blanks, stray CRs and a bare equals sign, so valid lines
  // and broken ones both turn up. The line feed is listed twice to make it twice as likely.
  const std::vector<std::wstring> pieces = {
      L"Progress=", L"State=", L"Success", L"Fail", L"Error=", L"Encode=", L"UTF8", L"ACP", L"936",
      L"InstPath=", L"ExePath=", L"StartExe=", L"UninstExe=", L"UninstExePath=", L"UninstEp=", L"StartUrl=",
      L"StartupStyle=", L"AutoStartup", L"TopShowDetention=", L"FinsihCloseDetention=", L"Message=",
      L"InstallVersion=", L"-1", L"0.5", L"1e999", L" ", L"\r", L"\n", L"\n", L"=", L"中文", L"x"};
  // A fixed seed gives the same chunks in each run, so a failing round can be repeated.
  uint32_t seed = 12345;
  // A linear congruential generator that relies on unsigned 32-bit wrap-around. The lowest 8 bits
  // are shifted out because they repeat after short periods. The bound must not be 0.
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  const std::vector<int> packageCodes = {2002, 2003, 2004, 3000, 3001, 3002, 3003, 3004, 3005, 3007, 3008, 3009};
  for (int round = 0; round < 3000; ++round) {
    std::wstring chunk;
    const uint32_t count = next(12);
    for (uint32_t i = 0; i < count; ++i) chunk += pieces[next(static_cast<uint32_t>(pieces.size()))];
    // About one round in four ends with a run of up to 899 characters, enough to push some values
    // over the length limit.
    if (next(4) == 0) chunk += std::wstring(next(900), L'v');
    // Counted with the protocol's own splitter, this is the upper bound for the events of both
    // parsers below.
    const size_t lines = StatusProtocol::SplitLines(chunk).size();

    zvtest::EventRecorder recorder;
    CInstaller installer(recorder.Callback(), L"\"p.exe\"", L"", true, true, true);
    const int result = installer.Parse(chunk);
    EXPECT_TRUE(result == 0 || result == 1 || result == 1000);
    EXPECT_LE(recorder.Events().size(), lines);
    for (const Event& e : recorder.Events()) {
      EXPECT_NE(std::find(packageCodes.begin(), packageCodes.end(), e.code), packageCodes.end()) << e.code;
      EXPECT_LE(e.text.size(), kStatusValueMax);
    }

    zvtest::EventRecorder uninstallEvents;
    CUninstaller uninstaller(uninstallEvents.Callback(), L"u.exe", L"D:\\p");
    uninstaller.Parse(chunk);
    EXPECT_LE(uninstallEvents.Events().size(), lines);
    for (const Event& e : uninstallEvents.Events()) EXPECT_TRUE(e.code == 5002 || e.code == 5003 || e.code == 5005);
    // Stops at the first bad round and prints its chunk, since the checks above do not show the
    // input that broke them.
    if (HasFailure()) {
      ADD_FAILURE() << "chunk: " << Utils::WideToUtf8(chunk);
      return;
    }
  }
}

}  // namespace

// Revocation is best effort for the package and the uninstaller, as for the server: a
// revoked signer is refused, a status no one could tell is not.
TEST(TrustVerdict, RevokedIsRefusedUnknownIsNot) {
  // Unknown has a verdict of its own, so a caller can tell it from a clean acceptance. In this
  // table it covers just the three codes that say the revocation check could not be made; a
  // missing signature, a bad digest or an expired certificate is refused like a revoked one.
  struct Case {
    unsigned long status;
    TrustVerdict verdict;
  } cases[] = {
      {0x00000000UL, TrustVerdict::kAccepted},
      {0x800B010EUL, TrustVerdict::kRevocationUnknown},  // CERT_E_REVOCATION_FAILURE
      {0x80092013UL, TrustVerdict::kRevocationUnknown},  // CRYPT_E_REVOCATION_OFFLINE
      {0x80092012UL, TrustVerdict::kRevocationUnknown},  // CRYPT_E_NO_REVOCATION_CHECK
      {0x800B010CUL, TrustVerdict::kRefused},            // CERT_E_REVOKED
      {0x80092010UL, TrustVerdict::kRefused},            // CRYPT_E_REVOKED
      {0x800B0100UL, TrustVerdict::kRefused},            // TRUST_E_NOSIGNATURE
      {0x80096010UL, TrustVerdict::kRefused},            // TRUST_E_BAD_DIGEST
      {0x800B0109UL, TrustVerdict::kRefused},            // CERT_E_UNTRUSTEDROOT
      {0x800B0101UL, TrustVerdict::kRefused},            // CERT_E_EXPIRED
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The codes are written unsigned to be readable, while the function takes a signed long. On
    // Windows, where long has 32 bits, the cast keeps the bits and makes the codes from 0x80000000
    // up negative.
    EXPECT_EQ(TrustVerdictFor(static_cast<long>(c.status)), c.verdict);
  }
}
