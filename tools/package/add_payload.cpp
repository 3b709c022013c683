// Appends a payload block (payload.h) to an unsigned sample package, to be signed after:
//   zv-add-payload <unsigned package> <output> <file name> <payload file | ->
// "-" reads the payload from standard input, so a large one need not be on the disk
// twice. A signed input is refused: the block would follow its signature and not be
// covered by it.
#include "payload.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FileCloser {
  void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadAll(const char* path, std::string& bytes) {
  File in(std::fopen(path, "rb"));
  if (!in) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
  return !std::ferror(in.get());
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zv-add-payload: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: zv-add-payload <unsigned package> <output> <file name> <payload file | ->\n");
    return 2;
  }
  const std::string name = argv[3];
  if (!Payload::IsPlainFileName(name)) return Fail("not a plain file name: " + name);
  std::string image;
  if (!ReadAll(argv[1], image)) return Fail(std::string("cannot read ") + argv[1]);
  uint64_t end = 0;
  bool isSigned = false;
  if (!Payload::SignedContentEnd(image.substr(0, Payload::kHeaderBytes), image.size(), end, isSigned))
    return Fail(std::string("not a PE file: ") + argv[1]);
  if (isSigned) return Fail(std::string("already signed, the payload would not be covered: ") + argv[1]);

  const bool fromStdin = std::string(argv[4]) == "-";
  File payload(fromStdin ? nullptr : std::fopen(argv[4], "rb"));
  if (!fromStdin && !payload) return Fail(std::string("cannot read ") + argv[4]);
  FILE* source = fromStdin ? stdin : payload.get();
  File out(std::fopen(argv[2], "wb"));
  if (!out) return Fail(std::string("cannot write ") + argv[2]);

  image.resize((image.size() + 7) / 8 * 8, '\0');
  Payload::Trailer trailer;
  trailer.offset = image.size();
  trailer.name = name;
  bool ok = std::fwrite(image.data(), 1, image.size(), out.get()) == image.size();
  std::vector<char> buffer(1 << 20);
  size_t n;
  while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), source)) > 0) {
    ok = std::fwrite(buffer.data(), 1, n, out.get()) == n;
    trailer.size += n;
  }
  if (std::ferror(source)) return Fail(std::string("cannot read ") + argv[4]);
  const std::string padding((8 - trailer.size % 8) % 8, '\0');
  const std::string block = padding + Payload::EncodeTrailer(trailer);
  ok = ok && std::fwrite(block.data(), 1, block.size(), out.get()) == block.size();
  ok = ok && std::fflush(out.get()) == 0;
  if (!ok) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
