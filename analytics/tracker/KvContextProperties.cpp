/*
 * Checks A/B labels and keeps the extra properties of one report until they are written into an
 * SDK record. The setProperty overloads all end in add, which stores the value once in m_Registry
 * and puts an entry pointing to it in the list of each given kind. mergeInto later walks one
 * kind's list and writes every entry by its type. The entries' raw pointers stay good while the
 * map grows, because the values sit in their own heap blocks and are not removed before the object
 * ends.
 */
#include "KvContextProperties.h"

#include "KvException.h"
#include "KvText.h"
#include "analytics/sdk/collect_sdk.h"

namespace korvel::analytics {

bool isValidABValue(const std::string& value) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Has to come first: further down, the '\0' read as value[0] of an empty text would throw
  // instead of giving false.
  if (value.empty()) return false;
  if (value.size() > 3) KV_THROW("isValidABValue", "value's length is great than 3.");
  if (!upper(value[0])) KV_THROW("isValidABValue", "First char is not in A to Z");
  if (value.size() > 1 && !upper(value[1]) && !digit(value[1]))
    KV_THROW("isValidABValue", "second char is not in A to Z and 0 to 9");
  if (value.size() > 2 && !upper(value[2]) && !digit(value[2]))
    KV_THROW("isValidABValue", "third char is not in A to Z and 0 to 9");
  return true;
}

void KvContextProperties::add(const std::string& key, KvPropertyValue value,
                              const std::vector<KvEventType>& kinds) {
  // Tested before operator[] below, which would itself create the key.
  if (m_Registry.count(key)) KV_THROW("setProperty", "Property[" + key + "] already exist!");
  auto& stored = m_Registry[key];
  stored = std::make_unique<KvPropertyValue>(std::move(value));
  // Relies on KvPropertyKind being numbered in the order of the variant's alternatives: a double
  // has index 2, which is Number. A mismatch would make std::get in mergeInto throw.
  const auto kind = static_cast<KvPropertyKind>(stored->index());
  for (KvEventType type : kinds) {
    const int index = static_cast<int>(type);
    if (index < 0 || index >= kEventTypeCount)
      KV_THROW("setProperty", "KvEvent[" + std::to_string(index) + "] overflow!");
    m_Lists[index].push_back({stored.get(), kind, key});
  }
}

void KvContextProperties::setProperty(const std::string& key, bool value, const std::vector<KvEventType>& kinds) {
  add(key, value, kinds);
}
void KvContextProperties::setProperty(const std::string& key, KvDateTime value,
                                      const std::vector<KvEventType>& kinds) {
  add(key, value, kinds);
}
void KvContextProperties::setProperty(const std::string& key, double value, const std::vector<KvEventType>& kinds) {
  add(key, value, kinds);
}
void KvContextProperties::setProperty(const std::string& key, const std::string& value,
                                      const std::vector<KvEventType>& kinds) {
  add(key, value, kinds);
}
// Without this overload a string literal would pick the bool one, as pointer to bool is a built-in
// conversion and std::string is not. Null is stored as an empty text.
void KvContextProperties::setProperty(const std::string& key, const char* value,
                                      const std::vector<KvEventType>& kinds) {
  add(key, std::string(value ? value : ""), kinds);
}
void KvContextProperties::setProperty(const std::string& key, const std::vector<std::string>& value,
                                      const std::vector<KvEventType>& kinds) {
  add(key, value, kinds);
}

// The reference points into this object, and a later setProperty for the same kind can invalidate
// its elements.
const std::vector<KvPropertyEntry>& KvContextProperties::getEventProperties(KvEventType kind) const {
  const int index = static_cast<int>(kind);
  if (index < 0 || index >= kEventTypeCount)
    KV_THROW("getEventProperties", "KvEvent[" + std::to_string(index) + "] overflow!");
  return m_Lists[index];
}

}  // namespace korvel::analytics

namespace korvel::analytics {

bool KvContextProperties::mergeInto(collect_sdk::PropertiesNode& node, KvEventType kind) const {
  const auto& entries = getEventProperties(kind);
  for (const KvPropertyEntry& entry : entries) {
    switch (entry.kind) {
      case KvPropertyKind::Bool: node.SetBool(entry.key, std::get<bool>(*entry.value)); break;
      case KvPropertyKind::DateTime:
        // A date-time reaches the record as text, not as a number.
        node.SetString(entry.key, formatTimeValue(std::get<KvDateTime>(*entry.value).value));
        break;
      case KvPropertyKind::Number: node.SetNumber(entry.key, std::get<double>(*entry.value)); break;
      case KvPropertyKind::String: node.SetString(entry.key, std::get<std::string>(*entry.value)); break;
      case KvPropertyKind::StringList:
        node.SetList(entry.key, std::get<std::vector<std::string>>(*entry.value));
        break;
    }
  }
  return !entries.empty();
}

}  // namespace korvel::analytics
