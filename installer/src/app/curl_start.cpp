/*
 * Runs curl_global_init once per process: a function-local state holds the worker and its result,
 * and its done flag, set after the join or the direct call, makes later calls return at once.
 */
#include "app/curl_start.h"

#include <curl/curl.h>

#include <thread>

#include "app/settings.h"
#include "report/report.h"

namespace {

struct CurlStartState {
  ~CurlStartState() {
    // Destroying a std::thread that is still joinable ends the program, so an exit without
    // FinishCurlStart waits here.
    if (worker.joinable()) worker.join();
  }
  bool done = false;
  CURLcode result = CURLE_OK;
  std::thread worker;
};

CurlStartState& State() {
  static CurlStartState state;
  return state;
}

}  // namespace

void StartCurlInBackground() {
  CurlStartState& state = State();
  if (state.done || state.worker.joinable()) return;
  state.worker = std::thread([&state] { state.result = curl_global_init(CURL_GLOBAL_ALL); });
}

void FinishCurlStart() {
  CurlStartState& state = State();
  if (state.done) return;
  if (state.worker.joinable())
    state.worker.join();
  else
    state.result = curl_global_init(CURL_GLOBAL_ALL);
  state.done = true;
  if (state.result != CURLE_OK) {
    Settings().m_CurlReady = false;
    ReportTask(L"libcurl初始化失败", 0.0f, L"", DefaultReportExtras());
  }
}
