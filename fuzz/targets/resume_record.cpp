// The resume record a previous run left beside its part file, and the response header
// lines the downloader reads validators from. A record that reads is written back and
// reads again to the same fields; a header value is a trimmed piece of its line.
#include "fuzz_support.h"

#include "download/resume_record.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = fuzz::ScratchFolder() + "/package.exe.part.resume";
  fuzz::WriteFile(file, bytes);
  const std::wstring path = Utils::Utf8ToWide(file);
  if (const auto record = ReadResumeRecord(path)) {
    FUZZ_CHECK(!record->url.empty() && record->size >= 0);
    FUZZ_CHECK(record->Continues(*record) == !record->Validator().empty());
    FUZZ_CHECK(WriteResumeRecord(path, *record));
    const auto again = ReadResumeRecord(path);
    FUZZ_CHECK(again && again->url == record->url && again->size == record->size &&
               again->digest == record->digest && again->etag == record->etag &&
               again->lastModified == record->lastModified);
  }

  for (const char* name : {"ETag", "Last-Modified"}) {
    if (const auto value = HeaderLineValue(bytes, name)) {
      FUZZ_CHECK(bytes.find(*value) != std::string::npos);
      if (!value->empty()) {
        for (char edge : {value->front(), value->back()})
          FUZZ_CHECK(edge != ' ' && edge != '\t' && edge != '\r' && edge != '\n');
      }
    }
  }
  return 0;
}
