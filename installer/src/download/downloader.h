// The downloader contract: three interchangeable downloaders, built from (callback,
// address, save path), started with one call, working on worker threads of their own
// and reporting only through the callback.
//
// - The callback runs on one of the downloader's threads, never on the thread that
//   called Start(); the text pointer is valid only during the call.
// - Start() returns at once. It is called once to begin and again on the same object
//   after DL_CODE_RETRY (possibly from inside the callback, on the downloader's own
//   worker) or when the user asks for a new attempt after DL_CODE_FAIL; the curl
//   downloaders keep what they learned between starts.
// - After DL_CODE_SUCCESS the file at the save path is complete and, where the address
//   carries a digest, verified. After DL_CODE_FAIL the owner deletes the file.
#pragma once

#include <functional>
#include <string>

using DownloadCallback = std::function<void(int code, double value, const wchar_t* text)>;

enum DownloadCode {
  DL_CODE_START = 1001,     // value 1.0
  DL_CODE_PROGRESS = 1002,  // value: fraction done, 0.0 to 1.0
  DL_CODE_SUCCESS = 1003,   // value 0.0, text: the engine's name
  DL_CODE_FAIL = 1004,      // value: the error code, text: the engine's name or empty
  DL_CODE_RETRY = 1005,     // value: the error code (0.0 after a digest mismatch)
  DL_CODE_MESSAGE = 1006,   // value 0.0, text: a diagnostic message
};

// The engines' names in DL_CODE_SUCCESS, DL_CODE_FAIL and DL_CODE_RETRY.
constexpr const wchar_t* kEngineLibCurl = L"LibCurl";
constexpr const wchar_t* kEngineUrlDownload = L"URLDownloadToFile";

// The name of an event code as the log writes it ("DL_CODE_START", "INSTALL_SUCCESS",
// "UNIST_CODE_ERROR", ...), or nullptr for a code without a name.
const wchar_t* EventCodeName(int code);

class CDownloader {
 public:
  virtual ~CDownloader() = default;
  virtual bool Start() = 0;
};

// Which downloader a DownloadType setting selects: 2 the system's URL download
// service, 3 the multi-connection downloader, anything else one connection.
enum class DownloaderKind { SingleConnection, MultiConnection, SystemUrl };
DownloaderKind SelectDownloader(int downloadType);
