/*
 * Hands the string's bytes and length to the shared digest code.
 */
#include "devserver.h"

#include "base/md5.h"

namespace devserver {

std::string Md5Hex(const std::string& bytes) { return Utils::Md5Hex(bytes.data(), bytes.size()); }

}  // namespace devserver
