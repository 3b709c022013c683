/*
 * Runs the digest on an OpenSSL context owned by m_State, where null marks a failed or finished
 * digest. Reset makes the context, Update feeds it and Final uses it up. A failing step drops the
 * state, which is how the calls after it come to return false.
 */
#include "md5.h"

#include <openssl/evp.h>

#include <cstring>

namespace Utils {

struct Md5::State {
  EVP_MD_CTX* context = nullptr;
};

void Md5::Release::operator()(State* state) const {
  // OpenSSL accepts null here, so a state whose context could not be made is released the same
  // way.
  EVP_MD_CTX_free(state->context);
  delete state;
}

Md5::Md5() { Reset(); }

Md5::~Md5() = default;

void Md5::Reset() {
  m_State.reset(new State);
  m_State->context = EVP_MD_CTX_new();
  // A library without MD5 (a FIPS-only configuration) fails here, and so does the digest.
  if (!m_State->context || EVP_DigestInit_ex(m_State->context, EVP_md5(), nullptr) != 1) m_State.reset();
}

bool Md5::Update(const void* data, size_t size) {
  if (!m_State) return false;
  // An empty update succeeds without passing data on, so the pointer may then be null.
  if (size > 0 && EVP_DigestUpdate(m_State->context, data, size) != 1) m_State.reset();
  return m_State != nullptr;
}

bool Md5::Final(uint8_t digest[16]) {
  std::memset(digest, 0, 16);
  if (!m_State) return false;
  unsigned int length = 0;
  unsigned char out[EVP_MAX_MD_SIZE];
  const bool ok = EVP_DigestFinal_ex(m_State->context, out, &length) == 1 && length == 16;
  m_State.reset();
  if (ok) std::memcpy(digest, out, 16);
  return ok;
}

}  // namespace Utils
