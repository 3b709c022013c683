/*
 * Converts the message once, on construction; an empty one falls back to the base class's text.
 */
#include "exception.h"

#include "text.h"

namespace Utils {

Exception::Exception(const std::wstring& message) : m_Message(WideToAnsi(message)) {}

const char* Exception::what() const noexcept {
  return m_Message.empty() ? std::exception::what() : m_Message.c_str();
}

}  // namespace Utils
