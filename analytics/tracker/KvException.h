// KvException: the one exception type of the tracker library. Every validation failure
// throws it; the wrapper (AnalyticsTrackerWrapper) catches it, so it never reaches a
// caller of a report.
#pragma once

#include <exception>
#include <string>

namespace korvel::analytics {

class KvException : public std::exception {
 public:
  KvException(std::string message, std::string file, std::string function, int line)
      : m_Message(std::move(message)), m_File(std::move(file)), m_Function(std::move(function)),
        m_Line(line) {}
  const char* what() const noexcept override { return m_Message.c_str(); }
  const std::string& message() const { return m_Message; }
  const std::string& file() const { return m_File; }
  const std::string& function() const { return m_Function; }
  int line() const { return m_Line; }

 private:
  std::string m_Message;
  std::string m_File;
  std::string m_Function;
  int m_Line;
};

}  // namespace korvel::analytics

// KV_THROW("trackClick", "kvEventClick.name is empty")
#define KV_THROW(function, message) \
  throw ::korvel::analytics::KvException((message), __FILE__, (function), __LINE__)
