/*
 * Answers the helpers of system.h with POSIX calls: wide paths and names become UTF-8 on the way
 * in, and text read from the system becomes wide on the way out. RemoveOwnFile and MoveOwnFile
 * first pass the name to JudgeOwnFile and touch the file only when it answers kDone, which at that
 * point means "plain file, go on" and not that anything was changed.
 */
#include "system.h"

#include "text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Utils {

std::wstring GetModulePath() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the returned length marks the end of the text.
  return Utf8ToWide(std::string(buffer, n));
}

wchar_t PathSeparator() { return L'/'; }

std::wstring GetEnv(const std::wstring& name) {
  const char* value = getenv(WideToUtf8(name).c_str());
  return value ? Utf8ToWide(value) : std::wstring();
}

bool SetEnv(const std::wstring& name, const std::wstring& value) {
  return setenv(WideToUtf8(name).c_str(), WideToUtf8(value).c_str(), 1) == 0;
}

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Computed in 64 bits and then cut to 32, so the count wraps after 2^32 ms, about 49.7 days. 2 s
  // and 345000000 ns give 2345.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

void SleepMs(uint32_t ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

bool FileExists(const std::wstring& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as absent here, while JudgeOwnFile still sees
  // it.
  return stat(WideToUtf8(path).c_str(), &st) == 0;
}

bool RemoveFile(const std::wstring& path) { return unlink(WideToUtf8(path).c_str()) == 0; }

namespace {

// lstat and not stat: the name itself is judged, never what a link at it points to.
OwnFileResult JudgeOwnFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? OwnFileResult::kAbsent : OwnFileResult::kFailed;
  // A hard link is a regular file like any other; only its link count, 2 or more, gives it away.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return OwnFileResult::kRefused;
  return OwnFileResult::kDone;
}

}  // namespace

OwnFileResult RemoveOwnFile(const std::wstring& path) {
  const std::string narrow = WideToUtf8(path);
  const OwnFileResult judged = JudgeOwnFile(narrow);
  if (judged != OwnFileResult::kDone) return judged;
  return unlink(narrow.c_str()) == 0 ? OwnFileResult::kDone : OwnFileResult::kFailed;
}

OwnFileResult MoveOwnFile(const std::wstring& from, const std::wstring& to) {
  const std::string source = WideToUtf8(from), target = WideToUtf8(to);
  const OwnFileResult judged = JudgeOwnFile(source);
  if (judged != OwnFileResult::kDone) return judged;
  // link + unlink instead of rename: rename would replace whatever came to lie at the
  // target in the meantime.
  if (link(source.c_str(), target.c_str()) != 0) return OwnFileResult::kFailed;
  unlink(source.c_str());
  return OwnFileResult::kDone;
}

bool CanCreateNewFile(const std::wstring& path) {
  const std::string narrow = WideToUtf8(path);
  // With O_CREAT, O_EXCL makes open fail on any existing name, a dangling link included, so the
  // unlink below removes a name this call made.
  const int fd = open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  unlink(narrow.c_str());
  close(fd);
  return true;
}

bool RenameFile(const std::wstring& from, const std::wstring& to) {
  return rename(WideToUtf8(from).c_str(), WideToUtf8(to).c_str()) == 0;
}

FILE* OpenFile(const std::wstring& path, const char* mode) { return std::fopen(WideToUtf8(path).c_str(), mode); }

int64_t FileSize(const std::wstring& path) {
  struct stat st;
  if (stat(WideToUtf8(path).c_str(), &st) != 0) return -1;
  return st.st_size;
}

void* LoadSystemLibrary(const wchar_t*) { return nullptr; }

void* SystemFunction(const wchar_t*, const char*) { return nullptr; }

}  // namespace Utils
