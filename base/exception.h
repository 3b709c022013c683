// The exception type of the program's own utilities (pipes, processes). Thrown only
// inside the utilities and caught at the runners' boundary as std::exception.
#pragma once

#include <exception>
#include <string>

namespace Utils {

class Exception : public std::exception {
 public:
  // The wide message is kept in the system's ANSI code page, as what() hands it out.
  explicit Exception(const std::wstring& message = L"");
  const char* what() const noexcept override;

 private:
  std::string m_Message;
};

}  // namespace Utils
