// The two settings files left for the installed product: "set.ini" in its folder
// (section "Install": "APPStore", "AppName", "DeviceID" and, when the data folder could
// be made, "DIVizezodEviduvoruIni"), and the shared identity file
// "DIVizezodEviduvoru.ini" in the installer's data folder, stamped with
// "Init"/"UpdateTime". Profile writes report no errors: a folder that cannot be written
// leaves the files unwritten. Windows build only; called on the UI thread.
#pragma once

#include <string>

constexpr const wchar_t* kInstalledSettingsName = L"set.ini";
constexpr const wchar_t* kSharedIdentityName = L"DIVizezodEviduvoru.ini";

void WriteInstalledAppSettings(const std::wstring& installDir);

// "%d-%02d-%02d %02d:%02d:%02d", the form of "UpdateTime".
std::wstring FormatUpdateTime(int year, int month, int day, int hour, int minute, int second);
