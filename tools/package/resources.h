// What the sample package carries inside itself.
#pragma once

constexpr int kProductResource = 101;
constexpr int kUninstallerResource = 102;
constexpr const wchar_t* kProductFileName = L"ZelvanPDF.exe";
