// KvContextProperties: extra properties a caller hands to one report, each registered
// once and listed for the event kinds it applies to. Filled and read by one thread.
#pragma once

#include "KvTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace collect_sdk {
class PropertiesNode;
}

namespace korvel::analytics {

enum class KvPropertyKind : int { Bool = 0, DateTime = 1, Number = 2, String = 3, StringList = 4 };

// A date-time value: milliseconds since 1970 when at least 157789440000, else seconds.
struct KvDateTime {
  int64_t value = 0;
};

using KvPropertyValue = std::variant<bool, KvDateTime, double, std::string, std::vector<std::string>>;

struct KvPropertyEntry {
  const KvPropertyValue* value;  // owned by the registry of the same object
  KvPropertyKind kind;
  std::string key;
};

// The A/B label rule: false for an empty text, true for one to three characters of
// which the first is A-Z and the others A-Z or 0-9; anything else throws KvException.
bool isValidABValue(const std::string& value);

class KvContextProperties {
 public:
  KvContextProperties() = default;
  KvContextProperties(const KvContextProperties&) = delete;
  KvContextProperties& operator=(const KvContextProperties&) = delete;

  // Registers the value under the key and lists it for every given kind, in order.
  // Throws for a key already registered (nothing changes) and for a kind above 14
  // (the kinds before it keep their entry).
  void setProperty(const std::string& key, bool value, const std::vector<KvEventType>& kinds);
  void setProperty(const std::string& key, KvDateTime value, const std::vector<KvEventType>& kinds);
  void setProperty(const std::string& key, double value, const std::vector<KvEventType>& kinds);
  void setProperty(const std::string& key, const std::string& value, const std::vector<KvEventType>& kinds);
  void setProperty(const std::string& key, const char* value, const std::vector<KvEventType>& kinds);
  void setProperty(const std::string& key, const std::vector<std::string>& value,
                   const std::vector<KvEventType>& kinds);

  const std::vector<KvPropertyEntry>& getEventProperties(KvEventType kind) const;

  // Writes the kind's entries into a record's properties; false when it has none.
  bool mergeInto(collect_sdk::PropertiesNode& node, KvEventType kind) const;

 private:
  void add(const std::string& key, KvPropertyValue value, const std::vector<KvEventType>& kinds);

  std::unordered_map<std::string, std::unique_ptr<KvPropertyValue>> m_Registry;
  std::vector<KvPropertyEntry> m_Lists[kEventTypeCount];
};

}  // namespace korvel::analytics
