// Shared by the proxy tests: the proxies that tools/proxy/proxy-world.sh runs, their
// logs, and one whole download by either curl downloader.
#pragma once

#include "download/curl_downloader.h"
#include "download/mt_curl_downloader.h"
#include "download_test_support.h"
#include "base/text.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace proxytest {

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A path of this machine as the test program opens it (drive Z: under Wine).
inline std::string HostPath(const std::string& path) {
#ifdef _WIN32
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
#else
  return path;
#endif
}

// The requests a proxy has served so far, as "GET http://host:port/path".
inline std::vector<std::string> Requests(const std::string& logVariable) {
  std::ifstream in(HostPath(Env(logVariable.c_str())));
  std::vector<std::string> requests;
  const std::string marker = "): ";
  for (std::string line; std::getline(in, line);) {
    if (line.find("Request (file descriptor") == std::string::npos) continue;
    std::string request = line.substr(line.find(marker) + marker.size());
    const size_t version = request.rfind(" HTTP/");
    if (version != std::string::npos) request.resize(version);
    requests.push_back(request);
  }
  return requests;
}

inline size_t CountRequests(const std::vector<std::string>& requests, const std::string& start) {
  size_t n = 0;
  for (const std::string& r : requests) n += r.compare(0, start.size(), start) == 0;
  return n;
}

struct Outcome {
  int code = 0;  // the event that ended the download
  double value = 0.0;
  std::string body;  // the downloaded file, or "<missing>"
};

// One download by a curl downloader, restarted from its own callback on every retry
// as the orchestrator does, until it succeeds or fails for good.
template <class Downloader>
Outcome Download(const std::string& url, const std::wstring& target) {
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  std::unique_ptr<Downloader> downloader;
  downloader = std::make_unique<Downloader>(recorder.Callback([&](const dltest::Event& e) {
    if (e.code == DL_CODE_RETRY) downloader->Start();
  }),
                                            Utils::Utf8ToWide(url), target);
  downloader->SetTiming(timing.Timing());
  downloader->Start();
  Outcome outcome;
  for (size_t ends = 1;; ++ends) {
    if (!recorder.WaitForEnds(ends)) break;
    // The ends-th event that ended a run: later ones may be of the next run already.
    dltest::Event last{};
    size_t seen = 0;
    for (const dltest::Event& e : recorder.Events()) {
      if (e.code != DL_CODE_SUCCESS && e.code != DL_CODE_FAIL && e.code != DL_CODE_RETRY) continue;
      last = e;
      if (++seen == ends) break;
    }
    if (last.code == DL_CODE_RETRY) continue;
    outcome.code = last.code;
    outcome.value = last.value;
    break;
  }
  downloader.reset();
  outcome.body = dltest::ReadFile(target);
  return outcome;
}

}  // namespace proxytest
