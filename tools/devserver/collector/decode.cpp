/*
 * Turns a posted form body back into JSON text in stages: percent escapes, Base64, then gzip.
 * DecodeBody picks out the form fields, hands the output of one stage to the next and reports in
 * error which stage refused. The helpers share no state and clear their output first, so a string
 * can be reused between calls; after a false return its content must not be used.
 */
#include "collector/decode.h"

#include <zlib.h>

#include <vector>

namespace collector {

namespace {

constexpr size_t kMaxBatchJsonBytes = 64u << 20;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// A '+' stays a '+', unlike in usual form decoding, so unescaped Base64 text survives. "%2B" gives
// 2 * 16 + 11 = 43, which is '+'.
bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Four characters carry 24 bits, and each '=' drops one output byte. "Zg==" has the values 25, 32,
// 0, 0, so bits is 0x660000 and the single byte 'f' comes out.
bool Base64Decode(const std::string& text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // An '=' in an earlier group or in the first two places falls through to Base64Value, which
      // refuses it.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return false;  // data after padding
      v[k] = Base64Value(c);
      if (v[k] < 0) return false;
    }
    const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((bits >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(bits & 0xFF);
  }
  return true;
}

bool GunzipDecompress(const std::string& data, std::string& out, size_t maxBytes) {
  out.clear();
  z_stream stream{};
  // 31 is zlib's 15-bit window plus 16, which demands a gzip header.
  if (inflateInit2(&stream, 31) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::vector<char> buffer(64 * 1024);
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const size_t produced = buffer.size() - stream.avail_out;
    // Checked before the append, so out never grows past maxBytes however far a small body
    // expands.
    if (out.size() + produced > maxBytes) {
      result = Z_DATA_ERROR;
      break;
    }
    out.append(buffer.data(), produced);
    // No progress with input left means a truncated stream.
    if (result == Z_OK && produced == 0 && stream.avail_in == 0) {
      result = Z_BUF_ERROR;
      break;
    }
  }
  const bool ok = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!ok) out.clear();
  return ok;
}

bool DecodeBody(const std::string& body, std::string& json, std::string& error) {
  std::string dataList;
  bool haveData = false, gzip = false;
  size_t start = 0;
  // The <= lets an empty body pass once, as one empty field. When data_list is repeated, the last
  // one counts.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string field = body.substr(start, end - start);
    if (field.compare(0, 10, "data_list=") == 0) {
      dataList = field.substr(10);
      haveData = true;
    } else if (field == "gzip=1") {
      gzip = true;
    }
    start = end + 1;
  }
  if (!haveData) {
    error = "no data_list field";
    return false;
  }
  std::string base64;
  if (!PercentDecode(dataList, base64)) {
    error = "bad percent-encoding";
    return false;
  }
  std::string bytes;
  if (!Base64Decode(base64, bytes)) {
    error = "bad Base64";
    return false;
  }
  // Without gzip=1 the Base64 bytes already are the JSON text.
  if (!gzip) {
    json = std::move(bytes);
    return true;
  }
  if (!GunzipDecompress(bytes, json, kMaxBatchJsonBytes)) {
    error = "bad gzip data";
    return false;
  }
  return true;
}

}  // namespace collector
