// One measurement per process, so that the peak resident memory belongs to it alone:
//   download_bench plain|tuned|single|multi <url> <target>
//                                                      download, then print the result
//   download_bench md5 <file>                          digest a file
// Prints "seconds=<s> peak_kib=<k> result=<text>" on one line; exit code 0 on success.
#include "download/curl_client.h"
#include "download/curl_downloader.h"
#include "download/file_io.h"
#include "download/integrity.h"
#include "download/mt_curl_downloader.h"
#include "base/log.h"
#include "base/text.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

long PeakKib() {
#ifdef _WIN32
  return -1;  // measured natively only
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

// The reference: an easy handle with libcurl's defaults, writing with its default
// write function into a plain stdio file. Tuned, it takes the two settings that decide
// the speed under Wine (the size of each receive and of each file write), as large as
// the product's: the download alone, done as well as plain libcurl can.
std::string Plain(const std::string& url, const std::string& target, bool tuned) {
  FILE* fp = std::fopen(target.c_str(), "wb");
  if (!fp) return "cannot open target";
  if (tuned) std::setvbuf(fp, nullptr, _IOFBF, DownloadFiles::kStdioBufferBytes);
  CURL* curl = curl_easy_init();
  if (tuned) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, CurlClient::kReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, fp);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  std::fclose(fp);
  return rc == CURLE_OK ? "ok" : curl_easy_strerror(rc);
}

template <typename Downloader>
std::string Download(const std::string& url, const std::string& target) {
  std::mutex mutex;
  std::condition_variable done;
  int last = 0;
  double value = 0;
  {
    Downloader downloader(
        [&](int code, double v, const wchar_t*) {
          if (code != DL_CODE_SUCCESS && code != DL_CODE_FAIL && code != DL_CODE_RETRY) return;
          std::lock_guard<std::mutex> lock(mutex);
          last = code;
          value = v;
          done.notify_all();
        },
        Utils::Utf8ToWide(url), Utils::Utf8ToWide(target));
    downloader.Start();
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return last != 0; });
  }
  return last == DL_CODE_SUCCESS ? "ok" : "failed with " + std::to_string(static_cast<int>(value));
}

void Quiet(const wchar_t*) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: download_bench plain|tuned|single|multi <url> <target> | md5 <file>\n");
    return 2;
  }
  Utils::SetLogSink(&Quiet);  // one line per second of progress is not what is measured
  curl_global_init(CURL_GLOBAL_ALL);
  const std::string mode = argv[1];
  const auto start = std::chrono::steady_clock::now();
  std::string result;
  if (mode == "md5") {
    result = FileMd5(Utils::Utf8ToWide(argv[2]));
  } else if (argc < 4) {
    result = "missing target";
  } else if (mode == "plain" || mode == "tuned") {
    result = Plain(argv[2], argv[3], mode == "tuned");
  } else if (mode == "single") {
    result = Download<CCurlDownloader>(argv[2], argv[3]);
  } else if (mode == "multi") {
    result = Download<CMTCurlDownloader>(argv[2], argv[3]);
  } else {
    result = "unknown mode";
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds=%.3f peak_kib=%ld result=%s\n", seconds, PeakKib(), result.c_str());
  curl_global_cleanup();
  const bool ok = result == "ok" || (mode == "md5" && result.size() == 32);
  return ok ? 0 : 1;
}
