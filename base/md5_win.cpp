#include "md5.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// Opening a CNG provider costs far more than a small digest, and one handle may serve
// every thread at once: the process opens it once and keeps it (null when it cannot be
// opened, which makes every digest fail).
BCRYPT_ALG_HANDLE Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0))) handle = nullptr;
    return handle;
  }();
  return provider;
}

// The size of a hash object, which the caller provides (Windows 7 and earlier want it).
DWORD HashObjectBytes(BCRYPT_ALG_HANDLE provider) {
  DWORD bytes = 0;
  ULONG got = 0;
  if (!Succeeded(BCryptGetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&bytes), sizeof bytes,
                                   &got, 0)) ||
      got != sizeof bytes)
    return 0;
  return bytes;
}

}  // namespace

namespace Utils {

struct Md5::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;  // must outlive the hash handle
};

void Md5::Release::operator()(State* state) const {
  if (state->hash) BCryptDestroyHash(state->hash);
  delete state;
}

Md5::Md5() { Reset(); }

Md5::~Md5() = default;

void Md5::Reset() {
  m_State.reset();
  const BCRYPT_ALG_HANDLE provider = Provider();
  if (!provider) return;
  const DWORD objectBytes = HashObjectBytes(provider);
  if (objectBytes == 0) return;
  std::unique_ptr<State, Release> state(new State);
  state->object.resize(objectBytes);
  if (!Succeeded(BCryptCreateHash(provider, &state->hash, state->object.data(), objectBytes, nullptr, 0, 0))) {
    state->hash = nullptr;
    return;
  }
  m_State = std::move(state);
}

bool Md5::Update(const void* data, size_t size) {
  if (!m_State) return false;
  const auto* bytes = static_cast<const UCHAR*>(data);
  // The system takes at most a ULONG per call.
  while (size > 0) {
    const ULONG take = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (!Succeeded(BCryptHashData(m_State->hash, const_cast<PUCHAR>(bytes), take, 0))) {
      m_State.reset();
      return false;
    }
    bytes += take;
    size -= take;
  }
  return true;
}

bool Md5::Final(uint8_t digest[16]) {
  std::memset(digest, 0, 16);
  if (!m_State) return false;
  const bool ok = Succeeded(BCryptFinishHash(m_State->hash, digest, 16, 0));
  m_State.reset();
  if (!ok) std::memset(digest, 0, 16);
  return ok;
}

}  // namespace Utils
