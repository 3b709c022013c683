// The downloader a DownloadType setting selects (SelectDownloader), built from the
// owner's callback, the address and the save path.
//
// The system URL download service (type 2) exists only in the Windows build; in the
// native build there is no such service and the factory returns nullptr for type 2.
#pragma once

#include "download/downloader.h"

#include <memory>
#include <string>

std::unique_ptr<CDownloader> CreateDownloader(int downloadType, DownloadCallback callback,
                                              const std::wstring& url, const std::wstring& savePath);
