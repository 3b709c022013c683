/*
 * Writes the product's own entries before touching the data folder, so they are attempted even
 * when that folder cannot be made.
 */
#include "app_settings.h"

#include "install/locations.h"
#include "base/probes.h"
#include "base/profile.h"
#include "base/system.h"

#include <windows.h>

#include <clocale>

void WriteInstalledAppSettings(const std::wstring& installDir) {
  // Changes the C locale of the whole process, and it stays changed after the return.
  setlocale(LC_ALL, "en_GB.UTF-8");

  const std::wstring settings = JoinFolder(installDir, kInstalledSettingsName);
  Utils::WriteIniString(L"Install", L"APPStore", Utils::PathFileName(Utils::GetModulePath()), settings);
  Utils::WriteIniString(L"Install", L"AppName", L"VARAruzaz", settings);
  Utils::WriteIniString(L"Install", L"DeviceID", Utils::CreateGuidString(), settings);

  const std::wstring dataDir = DataDir();
  if (!CreateFolderTree(dataDir)) return;
  const std::wstring identity = JoinFolder(dataDir, kSharedIdentityName);
  // Written only once the folder exists, so the entry does not name a place that could not be
  // made.
  Utils::WriteIniString(L"Install", L"DIVizezodEviduvoruIni", identity, settings);
  SYSTEMTIME now;
  GetLocalTime(&now);
  Utils::WriteIniString(L"Init", L"UpdateTime",
                        FormatUpdateTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond),
                        identity);
}
