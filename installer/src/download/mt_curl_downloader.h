// CMTCurlDownloader: the package as one or two byte ranges at once, each over its own
// connection into its own part file ("<target>_0", "<target>_1"), joined into the
// target and checked against the digest in the address.
//
// The digest takes one pass: range 0 is digested as its bytes arrive (a part file that
// the digest does not describe, left by an earlier run or a failed write, is read once
// first), and range 1 while the join reads it to append it to part file 0. The ranges
// keep files of their own rather than being written at their offsets in one file: a
// range's file length is then what it holds, after a crash or a full disk as well, so
// resuming needs no record and no hole can pass for bytes; and the join's read of range
// 1 is the read its digest needs anyway (MD5 runs from the first byte to the last).
//
// Threads of one run: the Utils::Thread worker "ABDEF" (Start_Down: resolve, plan the
// ranges, launch), one thread per range still to fetch, and one waiting thread that
// joins the range threads, joins the part files and sends the run's last event.
// Progress comes from whichever range thread reaches the once-a-second point.
// A range is done when all its bytes are written; one that ends short without an error
// (a body without a length, cut off) is partial (18) and the next attempt resumes it.
// The range and waiting threads are owned (joined), not detached, so that nothing
// outlives the object: the destructor sets the cancel flag (transfers abort at their
// next progress point, retry waits end early, no further events are sent) and waits
// for every thread of the run. It must not run on one of those threads.
// Start() called from inside the callback (on the waiting thread after DL_CODE_RETRY,
// or on the worker) hands over: the next run begins once the calling thread returned.
#pragma once

#include "download/download_timing.h"
#include "download/downloader.h"
#include "download/running_digest.h"
#include "base/thread.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMTCurlDownloader : public CDownloader {
 public:
  static constexpr int64_t kPartSplitBytes = 10485760;  // one range per 10 MiB, at most two
  static constexpr int kMaxParts = 2;
  static constexpr int64_t kMinimumSize = 256;
  static constexpr int kAttemptBudget = 12;
  static constexpr uint32_t kRetryWaitMs = 400;
  static constexpr uint32_t kLaunchGapMs = 100;

  // One range. Positions are 64-bit: packages may pass 2 GiB.
  struct DownloadPartNode {
    FILE* fp = nullptr;
    int64_t firstPos = 0;  // absolute offset of the range's first byte
    int64_t startPos = 0;  // absolute offset of the next byte to fetch
    int64_t endPos = 0;    // absolute offset of the range's last byte
    int64_t fileLength = 0;  // the whole file's size, as a 206 must name it
    CURL* curl = nullptr;
    std::string url;
    std::wstring partPath;
    int result = -1;  // 0 done, -1 to fetch, -2 part file not opened, else libcurl's result
    std::atomic<int64_t> downloaded{0};  // read by every range's progress
    bool checkedResponse = false;        // this attempt's response was checked at its first write
    RunningDigest digest;                // range 0 with a digest to check: the target's start
  };

  CMTCurlDownloader(DownloadCallback callback, const std::wstring& url, const std::wstring& savePath);
  ~CMTCurlDownloader() override;

  bool Start() override;
  // Replaces the clock and waits (tests); call before Start().
  void SetTiming(const DownloadTiming& timing) { m_Timing = timing; }

  // Sizes of the ranges a file of fileLength bytes is fetched as.
  static std::vector<int64_t> PlanParts(int64_t fileLength);
  static void DeletePartFiles(const std::wstring& savePath);

 private:
  static void Start_Down(void* self);
  bool getRealDownloadUrl(const std::string& url);
  static void downloadThreadFun(CMTCurlDownloader* self, DownloadPartNode* part);
  static int downloadExe(CMTCurlDownloader* self, DownloadPartNode* part);
  static void waitForFinishThreadFun(CMTCurlDownloader* self);
  static size_t PartWrite(char* data, size_t size, size_t count, void* part);
  static int PartProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  void FreeParts();
  // Appends the other part files to part file 0 and renames it onto the target;
  // `appended` receives the paths of the part files it tried to append, `md5` the
  // target's digest (empty without a digest to check, or when it could not be computed).
  bool JoinPartFiles(const std::wstring& savePath, std::vector<std::wstring>& appended, std::string& md5);
  void Send(int code, double value, const wchar_t* text);
  // Waits for the threads of the previous run, unless the caller is one of them.
  void RetireRun();

  std::vector<std::unique_ptr<DownloadPartNode>> m_Parts;
  DownloadCallback m_Callback;
  std::wstring m_SavePath;
  std::wstring m_Url;
  std::string m_RealUrl;
  int64_t m_FileLength = -1;
  std::string m_ExpectedMd5;
  // Read by the worker and the waiting thread, written by the range threads under m_Lock.
  std::atomic<double> m_LastPercent{0.0};
  std::atomic<int32_t> m_RunningParts{0};
  std::mutex m_Lock;
  int64_t m_LastProgressTime = 0;
  bool m_Retried = false;
  std::unique_ptr<Utils::Thread> m_Thread;

  std::vector<std::thread> m_PartThreads;
  std::thread m_Waiter;
  // The thread that called Start() on itself, joined by the next run's worker.
  std::unique_ptr<Utils::Thread> m_PreviousWorker;
  std::thread m_PreviousWaiter;
  std::atomic<bool> m_Cancel{false};
  DownloadTiming m_Timing = DownloadTiming::System();
};
