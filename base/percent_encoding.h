// Percent-encoding of bytes for URLs and form bodies.
#pragma once

#include <string>

namespace Utils {

// Letters, digits and "-._~" stay; every other byte becomes "%XX" (upper-case hex).
std::string PercentEncode(const std::string& text);

}  // namespace Utils
