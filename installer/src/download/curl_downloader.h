// CCurlDownloader: the default downloader. One resumable connection (CurlClient), a
// retry budget that favours interrupted transfers, and the digest check.
//
// Threads: each Start() runs one Utils::Thread worker "ABDEF"; every event is sent on
// it. Start() called from inside the callback on that worker (after DL_CODE_RETRY)
// does not wait for itself: the new worker first waits for the old one to return.
// Destruction sets the cancel flag (the transfer aborts at its next progress point,
// retry waits end early, no further events are sent) and then waits for the worker.
// The destructor must not run on the worker itself. A downloader destroyed while its
// worker runs (the program ends mid-download) leaves the part file and its resume
// record for the next run; otherwise the part file goes with it.
#pragma once

#include "download/curl_client.h"
#include "download/download_timing.h"
#include "download/downloader.h"
#include "base/thread.h"

#include <atomic>
#include <memory>
#include <string>

class CCurlDownloader : public CDownloader {
 public:
  static constexpr int kAttemptBudget = 12;
  static constexpr uint32_t kRetryWaitMs = 500;

  CCurlDownloader(DownloadCallback callback, const std::wstring& url, const std::wstring& savePath);
  ~CCurlDownloader() override;

  bool Start() override;
  // Replaces the clock and waits (tests); call before Start().
  void SetTiming(const DownloadTiming& timing);

  // The budget rule: a partial-file result (18) costs 1, any other failure 2.
  static int BudgetAfter(int budget, int result) {
    if (result == CurlClient::kNoRoom) return 0;  // the disk does not grow by waiting
    return budget - (result == CURLE_PARTIAL_FILE ? 1 : 2);
  }

  static void ProgressHandler(void* owner, double speed, double reserved, double percent);

 private:
  static void dlThreadFun(void* self);
  void Send(int code, double value, const wchar_t* text);

  DownloadCallback m_Callback;
  std::wstring m_SavePath;
  std::wstring m_Url;
  CurlClient m_Client;
  std::unique_ptr<Utils::Thread> m_Thread;
  bool m_Retried = false;
  // A worker that called Start() on itself; the next worker waits for it and frees it.
  std::unique_ptr<Utils::Thread> m_Previous;
  std::atomic<bool> m_Cancel{false};
  std::atomic<bool> m_Transferring{false};  // a worker is inside its attempts
  DownloadTiming m_Timing = DownloadTiming::System();
};
