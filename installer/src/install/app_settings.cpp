/*
 * Formats a timestamp as text: month 3 becomes 03, the year is not padded.
 */
#include "app_settings.h"

#include <cwchar>

std::wstring FormatUpdateTime(int year, int month, int day, int hour, int minute, int second) {
  wchar_t text[64];
  swprintf(text, 64, L"%d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}
