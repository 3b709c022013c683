/*
 * Copies the payload out of a program file into a folder. The headers give the end of the signed
 * content, the trailer just before it gives the payload's place and name, and a loop then copies
 * it in chunks. Errors before a trailer is recognised mostly count as no payload; later ones count
 * as damage.
 */
#include "payload.h"
#include "script.h"

#include <windows.h>

#include <vector>

namespace Payload {
namespace {

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so that is the value tested.
// Copying is deleted so that a handle is closed once.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() { if (h != INVALID_HANDLE_VALUE) CloseHandle(h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// ReadFile succeeds with fewer bytes at the end of a file, so the count is compared too.
bool ReadAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD read = 0;
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, buffer, size, &read, nullptr) &&
         read == size;
}

}  // namespace

Found ExtractPayload(const std::wstring& self, const std::wstring& folder, std::wstring& error) {
  Handle in(CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!in.ok() || !GetFileSizeEx(in.h, &size)) {
    error = L"cannot read the package file " + self;
    return Found::kDamaged;
  }
  const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
  std::string headers(static_cast<size_t>(fileSize < kHeaderBytes ? fileSize : kHeaderBytes), '\0');
  uint64_t end = 0;
  bool isSigned = false;
  // The size test also keeps end - kTrailerBytes below from wrapping.
  if (!ReadAt(in.h, 0, &headers[0], static_cast<DWORD>(headers.size())) ||
      !SignedContentEnd(headers, fileSize, end, isSigned) || end < kTrailerBytes) {
    return Found::kNone;
  }
  std::string bytes(kTrailerBytes, '\0');
  Trailer trailer;
  if (!ReadAt(in.h, end - kTrailerBytes, &bytes[0], kTrailerBytes)) return Found::kNone;
  const Found found = DecodeTrailer(bytes, end - kTrailerBytes, trailer);
  if (found == Found::kNone) return found;
  if (found == Found::kDamaged) {
    error = L"the payload's trailer is damaged";
    return found;
  }

  const std::wstring target = folder + L"\\" + Sample::Utf8ToWide(trailer.name);
  bool ok;
  {
    // The inner scope closes this handle before DeleteFileW runs; opened without sharing, the file
    // could not be deleted while it is open. A payload of size zero skips the loop and leaves an
    // empty file.
    Handle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = out.ok();
    std::vector<char> buffer(1 << 20);
    uint64_t offset = trailer.offset, left = trailer.size;
    while (ok && left > 0) {
      // The minimum is taken in 64 bits before narrowing. A payload of 2.5 MiB goes in chunks of
      // 1, 1 and 0.5 MiB.
      const DWORD chunk = static_cast<DWORD>(left < buffer.size() ? left : buffer.size());
      DWORD written = 0;
      ok = ReadAt(in.h, offset, buffer.data(), chunk) && WriteFile(out.h, buffer.data(), chunk, &written, nullptr) &&
           written == chunk;
      offset += chunk;
      left -= chunk;
    }
  }
  if (!ok) {
    DeleteFileW(target.c_str());
    error = L"cannot write " + target;
    return Found::kDamaged;
  }
  return Found::kPayload;
}

}  // namespace Payload
