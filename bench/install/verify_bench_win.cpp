// The package runner's signature check alone, on one file:
//   zv-verify-bench <file>
// Prints "seconds=<s> result=accepted|refused"; exit code 0 when accepted.
#include "install/installer.h"

#include <chrono>
#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zv-verify-bench <file>\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const bool accepted = VerifyCodeSignature(argv[1]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds=%.3f result=%s\n", seconds, accepted ? "accepted" : "refused");
  return accepted ? 0 : 1;
}
