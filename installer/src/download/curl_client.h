// CurlClient: one resumable download of one address into one file over libcurl.
//
// The first Start() resolves the address through its redirects and learns the size
// with head requests; later calls skip that and resume the part file ("<target>.part").
// The part file is renamed onto the target only after a transfer without error; one that
// ends short of the known size is partial (18) even when libcurl saw no error.
// Beside the part file lies its resume record (resume_record.h): a part file left by an
// earlier run is continued only when its record matches the new resolution, and every
// resume of a part file whose validator is known asks with If-Range.
// When the resolved address carries a digest, the part file's MD5 is computed from the
// bytes as they are written (a part file left by an earlier attempt that the digest no
// longer describes is read once first); m_Md5 is that of the target after a success.
// Start() runs on the owner's worker, never concurrently with itself; progress reaches
// the owner's sink on that thread, at most once per calendar second. m_Cancel may be
// set from any thread: the running transfer (or head request) then aborts with 42.
#pragma once

#include "download/download_timing.h"
#include "download/resume_record.h"
#include "download/running_digest.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

class CurlClient {
 public:
  // (owner, speed in bytes per second, reserved 0.0, percent)
  using ProgressFn = void (*)(void* owner, double speed, double reserved, double percent);

  // Results of Start() besides 0 and libcurl's codes.
  static constexpr int kSizeUnknown = -998;     // size unknown or below 1 MiB
  static constexpr int kNoHandle = -997;        // no transfer handle
  static constexpr int kPartFileFailed = -996;  // part file could not be opened
  // The announced size cannot fit the free space of the target's folder: refused before
  // a byte is written, and not tried again.
  static constexpr int kNoRoom = -995;
  static constexpr double kMinimumSize = 1048576.0;

  // libcurl's receive buffer for the package transfers. Under Wine each receive call
  // costs more than the bytes it moves: 16 KiB reached 92 MB/s, 100 KiB 216 MB/s.
  static constexpr long kReceiveBufferBytes = 512 * 1024;

  CurlClient(const std::wstring& url, const std::wstring& savePath, void* owner, ProgressFn progressFn);
  // Deletes the part file and its record (unless m_KeepPartFile) and sets m_Cancel.
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  int Start();
  std::wstring GetPartPath(bool withSuffix) const;

  // Stateless helpers. A non-null cancel flag aborts the request when it becomes true;
  // `stall` bounds the wait for the answer (SetTransferBounds).
  static CURL* Head(std::string url, const std::atomic<bool>* cancel = nullptr,
                    const DownloadTiming::Stall& stall = DownloadTiming::Stall());
  static std::string GetRealUrl(CURL* curl);
  static double GetDownloadFileLength(CURL* curl);
  static std::string GetRealUrl_Str(std::string url, const std::atomic<bool>* cancel = nullptr,
                                    const DownloadTiming::Stall& stall = DownloadTiming::Stall());
  static double GetDownloadFileLength_Str(std::string url, const std::atomic<bool>* cancel = nullptr,
                                          const DownloadTiming::Stall& stall = DownloadTiming::Stall());
  // libcurl's transfer-info function; client is this CurlClient. 1 aborts.
  static int ProgressCallback(void* client, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                              curl_off_t ulnow);
  // libcurl's header function of the transfer: a 206 whose validator is not the one
  // If-Range named (the server ignored the condition) ends the transfer before its body.
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* client);
  // libcurl's write function for the part file; client is this CurlClient.
  static size_t WritePart(char* data, size_t size, size_t count, void* client);
  // libcurl's write function that accepts and drops the body.
  static size_t DiscardBody(char* data, size_t size, size_t count, void* user);
  // The address as requested: "file:///" addresses in the ANSI code page, others in UTF-8.
  static std::string RequestAddress(const std::wstring& url);
  // Makes a handle's transfer abort (42) when *cancel becomes true.
  static CURLcode AbortWhen(CURL* curl, const std::atomic<bool>* cancel);

  // Redirects followed per request, as browsers allow: more is a loop, which ends the
  // request with 47 and leaves the attempt to the retry budget.
  static constexpr long kMaxRedirects = 20;
  // The bounds every request of the downloaders sets, so that none waits for ever: at
  // most kMaxRedirects redirects, and the stall limit of `stall` (download_timing.h).
  static CURLcode SetTransferBounds(CURL* curl, const DownloadTiming::Stall& stall);

  std::wstring m_Url;
  std::wstring m_SavePath;
  void* m_Owner;
  CURL* m_Curl = nullptr;
  ProgressFn m_ProgressFn;
  double m_TotalLength = -1.0;
  int64_t m_ResumeOffset = -1;
  int64_t m_LastProgressTime = 0;
  std::atomic<bool> m_Cancel{false};
  std::string m_RealUrl;
  // The part file of the running attempt, and its digest across attempts.
  FILE* m_Part = nullptr;
  RunningDigest m_PartDigest;
  // The target's MD5 after a successful Start(): empty without a digest in the address,
  // or when it could not be computed.
  std::string m_Md5;
  DownloadTiming m_Timing = DownloadTiming::System();
  // What the last resolution found (address, size, digest, validators): the record that
  // describes a part file this client writes from byte 0.
  ResumeRecord m_Resolved;
  // Set by the owner when the program ends in the middle of the transfer: the part file
  // and its record stay for the next run.
  std::atomic<bool> m_KeepPartFile{false};

 private:
  // The part file may be continued only when its record describes the new resolution;
  // anything else (no record, another package, a changed one) starts over.
  void KeepOrDropPartFile(const std::wstring& partPath);
  void DropPartFile(const std::wstring& partPath);

  std::string m_IfRange;  // the validator the current transfer's If-Range carries
  std::string m_AnswerEtag, m_AnswerLastModified;
  bool m_ValidatorChanged = false;
};
