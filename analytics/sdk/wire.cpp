/*
 * Turns a list of records into the body of a POST request. The records are joined into one array
 * text, compressed to gzip by a GzipEncoder, then written as escaped Base64 between a fixed prefix
 * and suffix. The encoder keeps its zlib stream between calls, so one encoder must not be used by
 * two calls at once. A zlib failure comes back as false with a message, and the stream is dropped
 * so that the next call sets up a new one.
 */
#include "analytics/sdk/wire.h"

#include <zlib.h>

namespace collect_sdk {

std::string JoinBatch(const std::vector<std::string>& records) {
  // Two brackets plus one byte per record for the commas, one more than needed when there are
  // records. An empty list gives "[]".
  size_t size = 2 + records.size();
  for (const std::string& r : records) size += r.size();
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    out += records[i];
  }
  out += ']';
  return out;
}

// ready is true exactly while stream holds memory from deflateInit2. Start and Drop are the places
// that change it, which keeps deflateEnd from running twice or on a stream that was never set up.
struct GzipEncoder::State {
  z_stream stream{};
  bool ready = false;

  z_stream* Start() {
    if (ready) {
      // A reset keeps the allocated memory and the settings. If it fails, the stream is freed and
      // set up again below.
      if (deflateReset(&stream) == Z_OK) return &stream;
      Drop();
    }
    // deflateInit2 reads the allocator fields, and null ones select zlib's own allocator.
    stream = z_stream{};
    // 31 is 15 + 16: the largest window, 32 KB, with a gzip header and trailer in place of the
    // zlib ones.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    ready = true;
    return &stream;
  }
  void Drop() {
    if (ready) deflateEnd(&stream);
    ready = false;
  }
};

GzipEncoder::GzipEncoder() : m_State(std::make_unique<State>()) {}

GzipEncoder::~GzipEncoder() { m_State->Drop(); }

bool GzipEncoder::Compress(const std::string& data, std::string& out, std::string& error) {
  z_stream* stream = m_State->Start();
  if (!stream) {
    error = "deflateInit2 failed while compressing.";
    return false;
  }
  // deflateBound needs a stream that is already set up. Room for the worst case lets a single
  // deflate call with Z_FINISH reach Z_STREAM_END, so no output loop is needed.
  out.resize(deflateBound(stream, static_cast<uLong>(data.size())) + 32);
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream->avail_in = static_cast<uInt>(data.size());
  stream->next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream->avail_out = static_cast<uInt>(out.size());
  const int result = deflate(stream, Z_FINISH);
  const size_t produced = out.size() - stream->avail_out;
  if (result != Z_STREAM_END) {
    error = "Exception during zlib compression: (" + std::to_string(result) + ") ";
    if (stream->msg) error += stream->msg;
    m_State->Drop();
    out.clear();
    return false;
  }
  out.resize(produced);
  return true;
}

bool GzipCompress(const std::string& data, std::string& out, std::string& error) {
  GzipEncoder encoder;
  return encoder.Compress(data, out, error);
}

std::string Base64Encode(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // One left-over byte fills two characters, the second padded with zero bits: "M" becomes "TQ==".
  if (rest == 1) {
    const unsigned v = byte(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

bool EncodeBatchBody(const std::vector<std::string>& records, std::string& body,
                     std::string& error) {
  GzipEncoder encoder;
  return EncodeBatchBody(records, encoder, body, error);
}

bool EncodeBatchBody(const std::vector<std::string>& records, GzipEncoder& encoder,
                     std::string& body, std::string& error) {
  std::string compressed;
  if (!encoder.Compress(JoinBatch(records), compressed, error)) return false;
  // Base64 and percent-encoding in one pass: of the Base64 alphabet only "+", "/" and the
  // "=" padding change.
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // sizeof counts the closing null character, hence the "- 1" for both texts in the size below.
  static constexpr char kPrefix[] = "data_list=";
  static constexpr char kSuffix[] = "&gzip=1";
  // Written through a pointer into room for the worst case (every character escaped),
  // then cut to size: this runs over every byte that is posted.
  body.resize(sizeof kPrefix - 1 + (compressed.size() + 2) / 3 * 4 * 3 + sizeof kSuffix - 1);
  // For 10 compressed bytes the room is 10 + 48 + 7 = 65: four Base64 groups of 4 characters, each
  // up to 3 bytes long once escaped.
  char* out = &body[0];
  for (const char* c = kPrefix; *c; ++c) *out++ = *c;
  // The mask keeps the low six bits, so callers pass the shifted group without masking it.
  const auto put = [&out](unsigned sextet) {
    const char c = kAlphabet[sextet & 63];
    if (c == '+') {
      *out++ = '%', *out++ = '2', *out++ = 'B';
    } else if (c == '/') {
      *out++ = '%', *out++ = '2', *out++ = 'F';
    } else {
      *out++ = c;
    }
  };
  const auto pad = [&out] { *out++ = '%', *out++ = '3', *out++ = 'D'; };
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(compressed[k]); };
  size_t i = 0;
  for (; i + 3 <= compressed.size(); i += 3) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    put(v >> 18);
    put(v >> 12);
    put(v >> 6);
    put(v);
  }
  const size_t rest = compressed.size() - i;
  if (rest == 1) {
    const unsigned v = byte(i) << 16;
    put(v >> 18);
    put(v >> 12);
    pad();
    pad();
  } else if (rest == 2) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
    put(v >> 18);
    put(v >> 12);
    put(v >> 6);
    pad();
  }
  for (const char* c = kSuffix; *c; ++c) *out++ = *c;
  body.resize(static_cast<size_t>(out - body.data()));
  return true;
}

}  // namespace collect_sdk
