// Profile properties of the current user: each key the library writes has one profile
// operation (set once, increment, set, append); the setters check that the value suits
// it and hand it to the SDK, which queues a profile record under the current id.
// Refusals throw KvException. No state besides the constant key table.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace korvel::analytics {

enum class KvProfileOp : int { SetOnce = 1, Increment = 2, Set = 3, Append = 4 };

class NativeUserTracker {
 public:
  static const std::map<std::string, KvProfileOp>& keyTable();

  static void ProfileUserPropertyString(const std::string& key, const std::string& value);
  static void ProfileUserPropertyNumber(const std::string& key, int value);
  static void ProfileUserPropertyNumber(const std::string& key, double value);
  // Milliseconds since 1970 when at least 157789440000, else seconds.
  static void ProfileUserPropertyDateTime(const std::string& key, int64_t value);

  // The profiles the reports write; `nowMs` is the current time in milliseconds.
  static void visitProfile(int64_t nowMs, const std::string& osName, const std::string& osVersion,
                           const std::string& appStore, const std::string& appName,
                           const std::string& appVersion);
  static void visitTimeProfile(int64_t nowMs);
  static void paymentProfile(int64_t nowMs, double paidAmount);
};

}  // namespace korvel::analytics
