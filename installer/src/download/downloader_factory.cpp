#include "downloader_factory.h"

#include "download/curl_downloader.h"
#include "download/mt_curl_downloader.h"

#if defined(_WIN32) && __has_include("win_downloader.h")
#include "win_downloader.h"
#define ZV_HAVE_WIN_DOWNLOADER 1
#endif

std::unique_ptr<CDownloader> CreateDownloader(int downloadType, DownloadCallback callback,
                                              const std::wstring& url, const std::wstring& savePath) {
  switch (SelectDownloader(downloadType)) {
    case DownloaderKind::SystemUrl:
#ifdef ZV_HAVE_WIN_DOWNLOADER
      return std::make_unique<CWinDownloader>(std::move(callback), url, savePath);
#else
      return nullptr;
#endif
    case DownloaderKind::MultiConnection:
      return std::make_unique<CMTCurlDownloader>(std::move(callback), url, savePath);
    case DownloaderKind::SingleConnection:
      break;
  }
  return std::make_unique<CCurlDownloader>(std::move(callback), url, savePath);
}
