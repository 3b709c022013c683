#include <charconv>
#include <cmath>
#include <cstdio>

#include "analytics/sdk/collect_sdk.h"
#include "analytics/sdk/sdk_system.h"
#include "analytics/sdk/validation.h"

namespace collect_sdk {

// For the text a"b the run a is appended at the quote, then the two-character escape, and the run
// restarts at b, which the final append adds before the closing quote.
void WriteJsonString(std::string& out, const std::string& text) {
  out += '"';
  // Runs of bytes that need no escape are appended in one piece.
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;
  for (; p != end; ++p) {
    // Every byte that needs an escape is below 0x20 or is '"' or '\\'.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    const char* escape;
    switch (*p) {
      case '\b': escape = "\\b"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\f': escape = "\\f"; break;
      case '\r': escape = "\\r"; break;
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      // Other control bytes continue the outer loop without ending the run, so they are copied
      // unchanged.
      default: continue;
    }
    out.append(run, p);
    out.append(escape, 2);
    run = p + 1;
  }
  out.append(run, end);
  out += '"';
}

namespace {

void WriteDateTime(std::string& out, int64_t seconds, int milliseconds) {
  // Preset to the start of 1970, so the fields hold defined values even if the call below fills in
  // nothing.
  LocalTimeParts t{1970, 1, 1, 0, 0, 0};
  LocalTimeOf(seconds, t);
  char buffer[64];
  // Milliseconds are padded to three digits, so 7 appears as .007; the quotes are part of the
  // format because JSON has no date type.
  std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02d %02d:%02d:%02d.%03d\"", t.year, t.month,
                t.day, t.hour, t.minute, t.second, milliseconds);
  out += buffer;
}

// The text of printf's "%g" (six significant digits, trailing zeros dropped, exponent
// form below 1e-4 and from 1e6 on), built from the correctly rounded digits of "%.5e".
// Not to_chars with a precision: its tables would add about 180 KB to installer.exe.
void WriteGeneralNumber(std::string& out, double value) {
  char sci[32];
  const int written = std::isfinite(value) ? std::snprintf(sci, sizeof sci, "%.5e", value) : -1;
  const std::to_chars_result r = written > 0 && written < static_cast<int>(sizeof sci)
                                     ? std::to_chars_result{sci + written, std::errc()}
                                     : std::to_chars_result{sci, std::errc::value_too_large};
  // "[-]d.ddddde[+-]x..." is the only shape handled here; anything else goes to printf.
  const char* p = sci;
  const bool negative = r.ec == std::errc() && *p == '-';
  if (negative) ++p;
  if (r.ec != std::errc() || r.ptr - p < 11 || p[1] != '.' || p[7] != 'e') {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    out += buffer;
    return;
  }
  const char digits[6] = {p[0], p[2], p[3], p[4], p[5], p[6]};
  int last = 5;  // the last significant digit that is kept
  while (last > 0 && digits[last] == '0') --last;
  int exponent = 0;
  for (const char* e = p + 9; e != r.ptr; ++e) exponent = exponent * 10 + (*e - '0');
  if (p[8] == '-') exponent = -exponent;

  char text[32];
  char* t = text;
  if (negative) *t++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *t++ = digits[0];
    if (last > 0) {
      *t++ = '.';
      for (int i = 1; i <= last; ++i) *t++ = digits[i];
    }
    *t++ = 'e';
    *t++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) *t++ = static_cast<char>('0' + magnitude / 100);
    *t++ = static_cast<char>('0' + magnitude / 10 % 10);
    *t++ = static_cast<char>('0' + magnitude % 10);
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) *t++ = digits[i];
    if (last > exponent) {
      *t++ = '.';
      for (int i = exponent + 1; i <= last; ++i) *t++ = digits[i];
    }
  } else {
    *t++ = '0';
    *t++ = '.';
    for (int i = -1; i > exponent; --i) *t++ = '0';
    for (int i = 0; i <= last; ++i) *t++ = digits[i];
  }
  out.append(text, t);
}

}  // namespace

ValueNode ValueNode::MakeNumber(double value) {
  ValueNode v;
  v.m_kind = Kind::Number;
  v.m_number = value;
  return v;
}

ValueNode ValueNode::MakeInteger(int64_t value) {
  ValueNode v;
  v.m_kind = Kind::Integer;
  v.m_integer = value;
  return v;
}

ValueNode ValueNode::MakeString(const std::string& value) {
  ValueNode v;
  v.m_kind = Kind::String;
  v.m_string = value;
  return v;
}

ValueNode ValueNode::MakeList(const std::vector<std::string>& value) {
  ValueNode v;
  v.m_kind = Kind::List;
  v.m_list = value;
  return v;
}

ValueNode ValueNode::MakeDateTime(int64_t seconds, int milliseconds) {
  ValueNode v;
  v.m_kind = Kind::DateTime;
  v.m_integer = seconds;
  v.m_milliseconds = milliseconds;
  return v;
}

ValueNode ValueNode::MakeBool(bool value) {
  ValueNode v;
  v.m_kind = Kind::Bool;
  v.m_bool = value;
  return v;
}

ValueNode ValueNode::MakeObject(const ObjectNode& value) {
  ValueNode v;
  v.m_kind = Kind::Object;
  // Takes a snapshot, so later changes to the caller's object do not show. Copies of this
  // ValueNode share the snapshot, which works because it is const.
  v.m_object = std::make_shared<const ObjectNode>(value);
  return v;
}

const ObjectNode& ValueNode::object() const {
  // Static, so the returned reference stays valid when the value is of another kind and holds no
  // object.
  static const ObjectNode empty;
  return m_object ? *m_object : empty;
}

void ValueNode::WriteJson(std::string& out) const {
  char buffer[64];
  switch (m_kind) {
    case Kind::Number:
      WriteGeneralNumber(out, m_number);
      break;
    case Kind::Integer: {
      // The longest 64-bit integer takes 20 characters, so the buffer always suffices and the
      // error code needs no check.
      const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, m_integer);
      out.append(buffer, r.ptr);
      break;
    }
    case Kind::String:
      WriteJsonString(out, m_string);
      break;
    case Kind::List:
      out += '[';
      for (size_t i = 0; i < m_list.size(); ++i) {
        if (i) out += ',';
        WriteJsonString(out, m_list[i]);
      }
      out += ']';
      break;
    case Kind::DateTime:
      WriteDateTime(out, m_integer, m_milliseconds);
      break;
    case Kind::Bool:
      out += m_bool ? "true" : "false";
      break;
    case Kind::Object:
      object().WriteJson(out);
      break;
  }
}

void ObjectNode::Set(const std::string& key, ValueNode value) {
  m_members[key] = std::move(value);
}

bool ObjectNode::Has(const std::string& key) const { return m_members.count(key) != 0; }

const ValueNode* ObjectNode::Find(const std::string& key) const {
  auto it = m_members.find(key);
  // The pointer stays valid while other members are added or removed, because map nodes do not
  // move; removing this key ends it.
  return it == m_members.end() ? nullptr : &it->second;
}

void ObjectNode::Remove(const std::string& key) { m_members.erase(key); }

void ObjectNode::Merge(const ObjectNode& other) {
  for (const auto& [key, value] : other.m_members) m_members[key] = value;
}

std::string ObjectNode::ToJson() const {
  std::string out;
  WriteJson(out);
  return out;
}

void ObjectNode::WriteJson(std::string& out) const {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : m_members) {
    if (!first) out += ',';
    first = false;
    WriteJsonString(out, key);
    out += ':';
    value.WriteJson(out);
  }
  out += '}';
}

void PropertiesNode::SetString(const std::string& key, const std::string& value) {
  const std::string problem = CheckStringValue(key, value);
  if (!problem.empty()) {
    ReportError(problem);
    // Returning before Set leaves an earlier value under the same key in place.
    return;
  }
  Set(key, ValueNode::MakeString(value));
}

void PropertiesNode::SetString(const std::string& key, const char* value) {
  SetString(key, std::string(value ? value : ""));
}

void PropertiesNode::SetInteger(const std::string& key, int64_t value) {
  Set(key, ValueNode::MakeInteger(value));
}

void PropertiesNode::SetNumber(const std::string& key, double value) {
  // Stopped here because the number writer would otherwise produce text such as inf or nan, which
  // is not JSON.
  if (!std::isfinite(value)) {
    ReportError("Number property '" + key + "' is not a finite number.");
    return;
  }
  Set(key, ValueNode::MakeNumber(value));
}

void PropertiesNode::SetBool(const std::string& key, bool value) {
  Set(key, ValueNode::MakeBool(value));
}

void PropertiesNode::SetDateTime(const std::string& key, int64_t seconds, int milliseconds) {
  Set(key, ValueNode::MakeDateTime(seconds, milliseconds));
}

void PropertiesNode::SetList(const std::string& key, const std::vector<std::string>& value) {
  for (const std::string& item : value) {
    const std::string problem = CheckStringValue(key, item);
    if (!problem.empty()) {
      ReportError(problem);
      // One refused element drops the whole list, not just that element. An empty list passes and
      // is stored as [].
      return;
    }
  }
  Set(key, ValueNode::MakeList(value));
}

void PropertiesNode::SetObject(const std::string& key, const ObjectNode& value) {
  Set(key, ValueNode::MakeObject(value));
}

}  // namespace collect_sdk
