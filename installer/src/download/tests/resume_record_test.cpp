/*
 * Checks the record that lets a partly fetched file be continued: its round trip through a file,
 * the comparison that permits a resume, and the parsing of header lines. Each test starts from the
 * same complete sample and changes copies of it, so a failing row points at one difference. The
 * damage cases are cut from bytes that the real writer produced, which ties them to the labels and
 * line order of the file format.
 */
#include "download/resume_record.h"

#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

// Both validators and the digest are filled in, so a test can clear one field and still have the
// others. The damage cases below count on the size having eight digits.
ResumeRecord Sample() {
  ResumeRecord r;
  r.url = "http://127.0.0.1:8080/pkg/0123456789abcdef0123456789abcdef/zv-package.exe?rate=1";
  r.size = 52428800;
  r.digest = "0123456789abcdef0123456789abcdef";
  r.etag = "\"0123456789abcdef0123456789abcdef\"";
  r.lastModified = "Tue, 22 Dec 2026 11:09:53 GMT";
  return r;
}

TEST(ResumeRecord, WrittenRecordReadsBack) {
  zvtest::TempDir dir(L"zv-resume");
  const ResumeRecord written = Sample();
  const std::wstring path = dir.file(L"package.exe.part.resume");
  ASSERT_TRUE(WriteResumeRecord(path, written));
  const auto read = ReadResumeRecord(path);
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->url, written.url);
  EXPECT_EQ(read->size, written.size);
  EXPECT_EQ(read->digest, written.digest);
  EXPECT_EQ(read->etag, written.etag);
  EXPECT_EQ(read->lastModified, written.lastModified);
  EXPECT_TRUE(read->Continues(written));

  // Empty digest and one validator only are legitimate records too.
  ResumeRecord dateOnly = Sample();
  dateOnly.digest.clear();
  dateOnly.etag.clear();
  // Writes over the full record at the same path, so the read also shows that nothing of the
  // earlier digest or ETag remains.
  ASSERT_TRUE(WriteResumeRecord(path, dateOnly));
  ASSERT_TRUE(ReadResumeRecord(path).has_value());
  EXPECT_EQ(ReadResumeRecord(path)->Validator(), dateOnly.lastModified);
  EXPECT_TRUE(ReadResumeRecord(path)->Continues(dateOnly));

  EXPECT_EQ(ResumeRecordPath(L"C:\\d\\__Package_VARAruzaz.exe.part"), L"C:\\d\\__Package_VARAruzaz.exe.part.resume");
}

TEST(ResumeRecord, ContinuesOnlyTheSameDownloadWithAValidator) {
  struct Case {
    const char* name;
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing.
    void (*change)(ResumeRecord&);
    bool continues;
  };
  const Case cases[] = {
      {"the same download", [](ResumeRecord&) {}, true},
      {"another address", [](ResumeRecord& r) { r.url += "&x=1"; }, false},
      {"another size", [](ResumeRecord& r) { r.size += 1; }, false},
      {"another digest", [](ResumeRecord& r) { r.digest[0] = 'f'; }, false},
      {"another ETag", [](ResumeRecord& r) { r.etag = "\"other\""; }, false},
      {"another date", [](ResumeRecord& r) { r.lastModified = "Wed, 23 Dec 2026 11:09:53 GMT"; }, false},
      {"the server stopped sending the ETag", [](ResumeRecord& r) { r.etag.clear(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResumeRecord now = Sample();
    c.change(now);
    // The untouched sample is the stored side and the changed copy the current one. In the last
    // row the dates still match, yet a lost ETag alone is enough to refuse.
    EXPECT_EQ(Sample().Continues(now), c.continues);
  }
  // Without any validator nothing can show that the server still has the same file.
  ResumeRecord none = Sample();
  none.etag.clear();
  none.lastModified.clear();
  EXPECT_FALSE(none.Continues(none));
  EXPECT_EQ(Sample().Validator(), Sample().etag) << "the ETag is preferred";
  // A weak ETag may not stand in If-Range: the date does, or nothing.
  ResumeRecord weak = Sample();
  weak.etag = "W/" + weak.etag;
  EXPECT_EQ(weak.Validator(), weak.lastModified);
  EXPECT_TRUE(weak.Continues(weak));
  weak.lastModified.clear();
  EXPECT_EQ(weak.Validator(), "");
  EXPECT_FALSE(weak.Continues(weak));
}

TEST(ResumeRecord, DamagedRecordsAreNotTrusted) {
  zvtest::TempDir dir(L"zv-resume");
  const std::wstring path = dir.file(L"r.resume");
  ASSERT_TRUE(WriteResumeRecord(path, Sample()));
  // The cases find their place by searching for field labels. If a label changes in the writer,
  // find returns npos, and npos + 5 wraps round to 4, so the size rows would damage the wrong
  // bytes.
  const std::string good = dltest::ReadFile(dir.file(L"r.resume"));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"cut in the middle (killed while writing)", good.substr(0, good.size() / 2)},
      {"without its end line", good.substr(0, good.rfind("end\n"))},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"another format", "zv-resume 2" + good.substr(good.find('\n'))},
      {"a size that is not a number", [&] {
         std::string s = good;
         // Turns 52428800 into 5242880x: same length, only the last digit is bad, so a parser that
         // stops at the first non-digit would be caught.
         s.replace(s.find("size ") + 5, 8, "5242880x");
         return s;
       }()},
      {"a negative size", [&] {
         std::string s = good;
         // Gives -2428800, which a signed parse would accept.
         s.replace(s.find("size ") + 5, 1, "-");
         return s;
       }()},
      {"fields in another order", [&] {
         std::string s = good;
         const size_t a = s.find("digest "), b = s.find("etag ");
         // Swaps the whole digest and etag lines; every line stays intact, only the order is
         // wrong.
         return s.substr(0, a) + s.substr(b, s.find("last-modified") - b) + s.substr(a, b - a) +
                s.substr(s.find("last-modified"));
       }()},
      {"something after the end", good + "url http://elsewhere/\n"},
      {"lines ending in CR LF", [&] {
         std::string s;
         for (char ch : good) s += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return s;
       }()},
      {"no address", [&] {
         std::string s = good;
         const size_t a = s.find("url ") + 4;
         // Removes the value but keeps the label and its line break.
         return s.erase(a, s.find('\n', a) - a);
       }()},
      {"far too large", good.substr(0, good.size() - 4) + std::string(20000, 'x') + "\nend\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(L"r.resume", c.bytes);
    EXPECT_FALSE(ReadResumeRecord(path).has_value());
  }
  EXPECT_FALSE(ReadResumeRecord(dir.file(L"missing.resume")).has_value());

  // A value with a line break could not be read back as written: it is refused.
  ResumeRecord broken = Sample();
  broken.etag = "\"a\"\r\nurl http://elsewhere/";
  EXPECT_FALSE(WriteResumeRecord(dir.file(L"broken.resume"), broken));
  EXPECT_FALSE(dltest::Exists(dir.file(L"broken.resume")));
}

TEST(ResumeRecord, HeaderLineValue) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;  // nullptr: not this header
  };
  const Case cases[] = {
      {"ETag: \"abc\"\r\n", "ETag", "\"abc\""},
      {"etag:\"abc\"\r\n", "ETag", "\"abc\""},
      {"ETAG: \t W/\"abc\" \r\n", "ETag", "W/\"abc\""},
      {"Last-Modified: Tue, 22 Dec 2026 11:09:53 GMT\r\n", "Last-Modified", "Tue, 22 Dec 2026 11:09:53 GMT"},
      {"ETag:\r\n", "ETag", ""},
      {"ETags: \"abc\"\r\n", "ETag", nullptr},
      {"X-ETag: \"abc\"\r\n", "ETag", nullptr},
      {"HTTP/1.1 206 Partial Content\r\n", "ETag", nullptr},
      {"\r\n", "ETag", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto value = HeaderLineValue(c.line, c.name);
    // Separates a header with an empty value, as in "ETag:", from a line that is not this header.
    // It must be an ASSERT, since the value is dereferenced next.
    ASSERT_EQ(value.has_value(), c.value != nullptr);
    if (c.value) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

}  // namespace
