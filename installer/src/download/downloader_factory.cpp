/*
 * Turns the setting into a concrete downloader, moving the callback into it and leaving the caller
 * as its sole owner.
 */
#include "downloader_factory.h"

#include "download/curl_downloader.h"
#include "download/mt_curl_downloader.h"

#ifdef _WIN32
#include "download/win_downloader.h"
#endif

std::unique_ptr<CDownloader> CreateDownloader(int downloadType, DownloadCallback callback,
                                              const std::wstring& url, const std::wstring& savePath) {
  switch (SelectDownloader(downloadType)) {
    case DownloaderKind::SystemUrl:
#ifdef _WIN32
      return std::make_unique<CWinDownloader>(std::move(callback), url, savePath);
#else
      // Callers must test for null before Start().
      return nullptr;
#endif
    case DownloaderKind::MultiConnection:
      return std::make_unique<CMTCurlDownloader>(std::move(callback), url, savePath);
    case DownloaderKind::SingleConnection:
      // Leaves the switch for the return below, so that the function has a result on every path.
      break;
  }
  return std::make_unique<CCurlDownloader>(std::move(callback), url, savePath);
}
