/*
 * Maps plain integers, event codes and the download setting, to log names and downloader kinds,
 * with a defined answer for unknown input.
 */
#include "downloader.h"

const wchar_t* EventCodeName(int code) {
  switch (code) {
    case 1001: return L"DL_CODE_START";
    case 1002: return L"DL_CODE_PROGRESS";
    case 1003: return L"DL_CODE_SUCCESS";
    case 1004: return L"DL_CODE_FAIL";
    case 1005: return L"DL_CODE_RETRY";
    case 1006: return L"DL_CODE_MESSAGE";
    case 2001: return L"IST_CODE_START";
    case 2003: return L"INSTALL_SUCCESS";
    case 2004: return L"IST_CODE_FAIL";
    case 5002: return L"UNIST_CODE_PROGRESS";
    case 5003: return L"UNIST_CODE_SUCCESS";
    case 5004: return L"UNIST_CODE_FAIL";
    case 5005: return L"UNIST_CODE_ERROR";
    // Callers must test for nullptr before printing; 2002, for example, ends up here.
    default: return nullptr;
  }
}

DownloaderKind SelectDownloader(int downloadType) {
  switch (downloadType) {
    case 2: return DownloaderKind::SystemUrl;
    case 3: return DownloaderKind::MultiConnection;
    // Zero and negative settings land here too, so a selection cannot fail.
    default: return DownloaderKind::SingleConnection;
  }
}
