#include "log.h"

#include <cstring>

namespace Utils {

std::string LogLabelFromSignature(const char* prettyFunction) {
  std::string sig = prettyFunction ? prettyFunction : "";
  // Template functions carry " [with T = ...]"; the name is what stands before it.
  const size_t with = sig.find(" [with ");
  if (with != std::string::npos) sig.erase(with);
  // The parameter list is the last parenthesised group at nesting depth zero.
  size_t close = sig.rfind(')');
  if (close == std::string::npos) return sig;
  int depth = 0;
  size_t open = std::string::npos;
  for (size_t i = close + 1; i-- > 0;) {
    if (sig[i] == ')') ++depth;
    else if (sig[i] == '(' && --depth == 0) { open = i; break; }
  }
  if (open == std::string::npos) return sig;
  // The name runs back from the parameter list to a blank outside template brackets.
  size_t begin = 0;
  int angle = 0;
  for (size_t i = open; i-- > 0;) {
    const char c = sig[i];
    if (c == '>') ++angle;
    else if (c == '<') --angle;
    else if (c == ' ' && angle == 0) { begin = i + 1; break; }
    // "__attribute__((stdcall)) Name(...)": stop at the attribute's parenthesis too.
    else if (c == ')' && angle == 0) { begin = i + 1; break; }
  }
  std::string name = sig.substr(begin, open - begin);
  while (!name.empty() && (name[0] == '*' || name[0] == '&')) name.erase(0, 1);
  return name;
}

}  // namespace Utils
