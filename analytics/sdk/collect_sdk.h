// The collection SDK ("Collector CPP SDK 0.9"): validates records, writes them as JSON,
// keeps them in a bounded queue and posts them to the collection service in gzip +
// Base64 batches when asked to flush.
//
// Contract for callers (the tracker library):
// - Every operation of Sdk is static and does nothing (or returns false) while no
//   instance exists, that is before Sdk::Init and after Sdk::Close.
// - Records may be queued from any thread. Flushes are serialised; a flush blocks its
//   caller for at most about 3 seconds per batch of 30 records.
// - Nothing throws across this interface. Invalid records and values are dropped with a
//   message on standard error; a failed post leaves its records queued.
// - Staging file: Sdk::Init takes a staging path. When it names an existing folder (or
//   ends with a path separator) the SDK keeps its file "collect_sdk_staging.txt" inside
//   it; otherwise the path itself is the file. Records still queued at Sdk::Close are
//   written there, one JSON record per line, and the next instance on the same path
//   posts them at its first flush. Lines that are not a JSON object are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace collect_sdk {

class ObjectNode;

// One value of a properties object.
class ValueNode {
 public:
  enum class Kind { Number, Integer, String, List, DateTime, Bool, Object };

  static ValueNode MakeNumber(double value);
  static ValueNode MakeInteger(int64_t value);
  static ValueNode MakeString(const std::string& value);
  static ValueNode MakeList(const std::vector<std::string>& value);
  static ValueNode MakeDateTime(int64_t seconds, int milliseconds);
  static ValueNode MakeBool(bool value);
  static ValueNode MakeObject(const ObjectNode& value);

  Kind kind() const { return m_kind; }
  double number() const { return m_number; }
  int64_t integer() const { return m_integer; }  // also the seconds of a date-time
  int milliseconds() const { return m_milliseconds; }
  bool boolean() const { return m_bool; }
  const std::string& string() const { return m_string; }
  const std::vector<std::string>& list() const { return m_list; }
  const ObjectNode& object() const;

  // Appends the JSON form of the value to out.
  void WriteJson(std::string& out) const;

 private:
  Kind m_kind = Kind::Bool;
  double m_number = 0;
  int64_t m_integer = 0;
  int m_milliseconds = 0;
  bool m_bool = false;
  std::string m_string;
  std::vector<std::string> m_list;
  std::shared_ptr<const ObjectNode> m_object;
};

// A JSON object whose keys are kept in ascending byte order; writing an existing key
// replaces its value.
class ObjectNode {
 public:
  void Set(const std::string& key, ValueNode value);
  bool Has(const std::string& key) const;
  const ValueNode* Find(const std::string& key) const;  // null when absent
  void Remove(const std::string& key);
  // Copies every member of other over this object (other's values win).
  void Merge(const ObjectNode& other);
  bool Empty() const { return m_members.empty(); }
  size_t Size() const { return m_members.size(); }
  const std::map<std::string, ValueNode>& Members() const { return m_members; }

  // The compact JSON text: "{", members in key order as "key":value joined by ",", "}".
  std::string ToJson() const;
  void WriteJson(std::string& out) const;

 private:
  std::map<std::string, ValueNode> m_members;
};

// The properties of a record. Strings must be valid UTF-8 of at most 8,192 bytes (tab,
// line feed and carriage return the only control characters); a refused string (or
// list element) is not stored and its message goes to standard error. Non-finite
// numbers are refused the same way because JSON cannot carry them.
class PropertiesNode : public ObjectNode {
 public:
  void SetString(const std::string& key, const std::string& value);
  void SetString(const std::string& key, const char* value);
  void SetInteger(const std::string& key, int64_t value);
  void SetNumber(const std::string& key, double value);
  void SetBool(const std::string& key, bool value);
  void SetDateTime(const std::string& key, int64_t seconds, int milliseconds);
  void SetList(const std::string& key, const std::vector<std::string>& value);
  void SetObject(const std::string& key, const ObjectNode& value);
};

// Appends text as a JSON string: only backspace, tab, line feed, form feed, carriage
// return, quote and backslash are escaped; every other byte is copied as it is.
void WriteJsonString(std::string& out, const std::string& text);

class Sdk {
 public:
  // distinctId must be 1 to 255 bytes. A second call while an instance exists changes
  // nothing and returns true.
  static bool Init(const std::string& stagingFilePath, const std::string& serverUrl,
                   const std::string& distinctId, bool isLoginId);
  static bool Exists();

  static void Track(const std::string& eventName, const PropertiesNode& properties);
  static void Track(const std::string& eventName);
  // A "track" record whose properties start with "$ios_install_source" = "".
  static void TrackInstallation(const std::string& eventName, const PropertiesNode& properties);
  // A "track_signup" record; afterwards loginId is the distinct id, as a login id.
  static void TrackSignUp(const std::string& loginId);

  static void ProfileSet(const PropertiesNode& properties);
  static void ProfileSet(const std::string& key, const std::string& value);
  static void ProfileSet(const std::string& key, const char* value);
  static void ProfileSet(const std::string& key, double value);
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  static void ProfileSet(const std::string& key, T value) {
    ProfileSetInteger(key, static_cast<int64_t>(value));
  }

  static void ProfileSetOnce(const PropertiesNode& properties);
  static void ProfileSetOnce(const std::string& key, const std::string& value);
  static void ProfileSetOnce(const std::string& key, const char* value);
  static void ProfileSetOnce(const std::string& key, double value);
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  static void ProfileSetOnce(const std::string& key, T value) {
    ProfileSetOnceInteger(key, static_cast<int64_t>(value));
  }

  static void ProfileIncrement(const PropertiesNode& properties);
  static void ProfileIncrement(const std::string& key, int64_t value);

  // "profile_append" with key mapped to a one-element list.
  static void ProfileAppend(const std::string& key, const std::string& value);

  // Merged into the super properties; later values replace earlier ones.
  static void RegisterSuperProperties(const PropertiesNode& properties);

  // Posts the queue in batches of at most 30; true when the queue ended empty. Stops at
  // the first failed batch, which stays queued.
  static bool Flush();

  // Writes the queued records to the staging file and destroys the instance.
  static void Close();

  static void ProfileSetInteger(const std::string& key, int64_t value);
  static void ProfileSetOnceInteger(const std::string& key, int64_t value);
};

// Set after every post: true when the service answered 200. Read and written only
// under lastPostMutex.
extern std::mutex lastPostMutex;
extern bool lastPostSucceeded;

}  // namespace collect_sdk
