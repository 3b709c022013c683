// Checks on record contents and the SDK's messages about them. Plain functions so the
// rules can be tested directly.
#pragma once

#include <string>

namespace collect_sdk {

constexpr size_t kMaxStringBytes = 8192;
constexpr size_t kMaxKeyBytes = 100;
constexpr size_t kMaxIdBytes = 255;

// Well-formed UTF-8 whose only control characters are tab, line feed and carriage return.
bool IsValidUtf8Text(const std::string& text);

// Empty when value may be stored under key; otherwise the message to report.
std::string CheckStringValue(const std::string& key, const std::string& value);

// Empty when name is 1 to 100 bytes, starts with a letter, "$" or "_" and continues with
// letters, digits, "$" or "_"; otherwise the message ("what" is "Property Key" or
// "Event Name").
std::string CheckVariableName(const char* what, const std::string& name);

// Empty when id is 1 to 255 bytes ("what" is "Distinct ID" or "Original ID").
std::string CheckId(const char* what, const std::string& id);

// Writes one message line to standard error.
void ReportError(const std::string& message);

}  // namespace collect_sdk
