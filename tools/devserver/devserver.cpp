#include "devserver.h"

#include "base/md5.h"
#include "base/percent_encoding.h"
#include "base/text.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace devserver {
namespace {

// Upper bound for one body write and the buffer size for hashing a file. A stall or close limit
// can make a single write smaller.
constexpr size_t kChunkBytes = 64 * 1024;
// RedirectUrl() builds its URLs from the two constants below, so all three have to change together
// or the URLs stop matching this route.
constexpr const char* kRedirectPattern =
    R"(/redirect/ver1/pdfeditor/(download_silent|download_silent_xp)/1\.0/installer/123456)";
constexpr const char* kRedirectPath = "/redirect/ver1/pdfeditor/";
constexpr const char* kRedirectTail = "/1.0/installer/123456";

// A package has either bytes or a path. An entry with neither is a placeholder made by SetFaults()
// for a name not yet added, and HandlePackage() answers 404 for it.
struct Package {
  // Shared and const, so a response in progress keeps its own reference and goes on sending the
  // old content when the package is replaced.
  std::shared_ptr<const std::string> bytes;  // null for a file on disk
  std::wstring path;
  uint64_t size = 0;
  std::string md5;
  int64_t modifiedSeconds = 0;  // since 1970, UTC
  Faults faults;
  // Requests already charged against faults.faultyRequests; SetFaults() and adding the package
  // again start it from 0.
  int faultsApplied = 0;
};

// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") without the C library's non-reentrant
// gmtime.
std::string HttpDate(int64_t seconds) {
  // Starts with Thursday because day 0, 1970-01-01, was one.
  static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The argument must not be negative, or the remainders used as table indexes would be negative
  // too. Example: 784111777 splits into day 9075 and 31777 seconds, which is 08:49:37, and 9075 %
  // 7 = 3 selects "Sun".
  const int64_t days = seconds / 86400;
  const int64_t rest = seconds % 86400;
  // Civil date from a day count (days since 1970-01-01), proleptic Gregorian.
  const int64_t z = days + 719468;
  // Years are counted from 1 March here, which puts the leap day at the end of a year; 146097 days
  // make 400 years. Day 9075 gives z = 728543, era 4, doe 144155, yoe 394 and doy 250.
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month number counted from March: doy 250 gives mp 8, day 6 and month 11.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the extra 1. In the example,
  // 394 + 4 * 400 is 1994.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[days % 7], int(day),
                kMonths[month - 1], int(year), int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  return text;
}

// A package added again under the same name is dated later than the one it replaces,
// also within the same second, so that its Last-Modified changes.
int64_t ModifiedNow(int64_t previous) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // With previous = 1000 and a clock still at 1000 the result is 1001. A new entry has previous =
  // 0 and gets the current time.
  return std::max(now, previous + 1);
}

std::string Etag(const std::string& md5) { return "\"" + md5 + "\""; }

// If-Range holds when it names the current validator exactly: an entity tag compared
// strongly, or the date the answer would carry.
bool IfRangeHolds(const std::string& condition, const Package& pkg, Validators sent) {
  // A validator that the answer leaves out cannot satisfy the condition, even if the client names
  // it correctly.
  const bool etagSent = sent == Validators::Both || sent == Validators::EtagOnly;
  const bool dateSent = sent == Validators::Both || sent == Validators::LastModifiedOnly;
  // A leading quote or W/ marks an entity tag; anything else is compared as a date. Etag()
  // produces no W/ prefix, so a weak tag fails the comparison and the client gets the whole
  // package.
  if (condition.compare(0, 1, "\"") == 0 || condition.compare(0, 2, "W/") == 0)
    return etagSent && condition == Etag(pkg.md5);
  return dateSent && condition == HttpDate(pkg.modifiedSeconds);
}

// Returns null when the file cannot be opened. Windows needs the wide call to reach names outside
// the ANSI code page; elsewhere the path is passed as UTF-8.
std::FILE* OpenForReading(const std::wstring& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(Utils::WideToUtf8(path).c_str(), "rb");
#endif
}

// Plain fseek takes a long, which has 32 bits on Windows and would limit offsets to 2 GiB.
bool SeekTo(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// A digest of the right shape that is certainly not the file's: the last digit changed.
std::string WrongDigest(std::string md5) {
  // A digest ending in "7f" becomes one ending in "70", and one ending in "70" becomes "71". An
  // empty digest stays empty.
  if (!md5.empty()) md5.back() = md5.back() == '0' ? '1' : '0';
  return md5;
}

// Accepts decimal digits alone: no sign, space or empty text. Nineteen digits are at most
// 9999999999999999999, which still fits in 64 bits, so the loop needs no overflow check. On
// failure value keeps its old content.
bool ParseUnsigned(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  value = v;
  return true;
}

// Query parameters override the package's faults for one request.
void ApplyQuery(const httplib::Request& req, Faults& f) {
  uint64_t v = 0;
  auto number = [&](const char* key) {
    return req.has_param(key) && ParseUnsigned(req.get_param_value(key), v);
  };
  if (number("close_after")) f.closeAfterBytes = v;
  if (number("stall_after")) f.stallAfterBytes = v;
  if (number("stall_ms")) f.stallMs = int(std::min<uint64_t>(v, 600000));
  if (req.has_param("stall_close")) f.closeAfterStall = req.get_param_value("stall_close") == "1";
  if (number("status")) f.status = int(std::min<uint64_t>(v, 999));
  if (req.has_param("ignore_range")) f.ignoreRange = req.get_param_value("ignore_range") == "1";
  auto framing = [&](const char* key) {
    const std::string value = req.get_param_value(key);
    return value == "close"     ? Framing::CloseDelimited
           : value == "chunked" ? Framing::Chunked
                                : Framing::ContentLength;
  };
  if (req.has_param("framing")) f.framing = framing("framing");
  if (req.has_param("range_framing")) f.rangeFraming = framing("range_framing");
  if (number("rate")) f.rateBytesPerSecond = v;
  if (number("head_delay_ms")) f.headDelayMs = int(std::min<uint64_t>(v, 600000));
  if (req.has_param("validators")) {
    const std::string value = req.get_param_value("validators");
    f.validators = value == "etag"            ? Validators::EtagOnly
                   : value == "last_modified" ? Validators::LastModifiedOnly
                   : value == "none"          ? Validators::None
                                              : Validators::Both;
  }
  if (req.has_param("ignore_if_range")) f.ignoreIfRange = req.get_param_value("ignore_if_range") == "1";
  if (req.has_param("wrong_digest")) f.wrongDigest = req.get_param_value("wrong_digest") == "1";
  if (number("hops")) f.redirectHops = int(std::min<uint64_t>(v, 100));
  if (number("redirect_status")) f.redirectStatus = int(std::min<uint64_t>(v, 999));
  if (number("range_shift")) f.rangeShift = v;
  if (number("head_length")) f.headLength = v;
  if (req.has_param("redirect_origin")) f.redirectOrigin = req.get_param_value("redirect_origin");
}

const char* kTermsPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>用户协议</title></head>\n"
    "<body><h1>ZelvanPDF编辑器 用户协议</h1>\n"
    "<p>This is the licence agreement page of the development server.</p></body></html>\n";
const char* kHelpPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>帮助</title></head>\n"
    "<body><h1>ZelvanPDF编辑器 安装帮助</h1>\n"
    "<p>This is the help page of the development server.</p></body></html>\n";

// A TLS client checks the name in the certificate, and an address in it is not matched
// by every client: TLS addresses name the host "localhost".
std::string OriginOf(bool tls, int port) {
  return (tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port);
}

}  // namespace

// Everything the library's threads share with the callers of Server. The route and logging
// callbacks hold a plain pointer to it, so it has to outlive the server threads.
struct Server::State {
  std::unique_ptr<httplib::Server> http;
  bool tls = false;
  int port = 0;

  // Guards the packages, the selection, the log with the contents of its records, the request
  // callback and the handling map. Methods that lock it must not call each other while holding it,
  // as it is not recursive.
  mutable std::mutex mutex;
  mutable std::condition_variable logChanged;
  std::map<std::string, Package> packages;
  std::string selected;
  // In order of arrival. Records are shared with handling, so a request that is still running can
  // finish its record after ClearRequests() has emptied the log.
  std::vector<std::shared_ptr<RequestRecord>> log;
  std::function<void(const RequestRecord&)> requestLog;
  // The record of the request each server thread is handling (one at a time, from routing
  // to the log callback). Not a thread_local: mingw-w64 frees those before it runs their
  // destructors, so a server thread's end would release a shared_ptr read from freed memory.
  std::map<std::thread::id, std::shared_ptr<RequestRecord>> handling;

  // Separate from the state mutex: the stop flag can be checked and waited on without touching the
  // log or the packages.
  std::mutex stopMutex;
  std::condition_variable stopSignal;
  bool stopping = false;

  std::thread listenThread;
  std::atomic<bool> listenFinished{false};

  // Sleeps up to ms; false when the server is stopping.
  bool Wait(int64_t ms) {
    std::unique_lock<std::mutex> lock(stopMutex);
    // The predicate makes a spurious wake-up go back to sleep, and a stop requested before the
    // wait began ends it at once. With ms at 0 or below this is a plain check of the flag.
    if (ms > 0) stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    return !stopping;
  }
  bool Stopping() {
    std::lock_guard<std::mutex> lock(stopMutex);
    return stopping;
  }

  // Finds the record through the calling thread, so it has to run on the thread that routed the
  // request. It takes the mutex itself; the caller must not hold it.
  void CountSent(size_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = handling.find(std::this_thread::get_id());
    if (it != handling.end()) it->second->bytesSent += n;
  }

  std::string Origin() const { return OriginOf(tls, port); }

  void HandleRedirect(const httplib::Request& req, httplib::Response& res);
  void HandlePackage(const httplib::Request& req, httplib::Response& res);
};

void Server::State::HandleRedirect(const httplib::Request& req, httplib::Response& res) {
  std::string name, md5;
  Faults f;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = packages.find(selected);
    if (it == packages.end()) {
      res.status = 404;
      res.set_content("no package\n", "text/plain");
      return;
    }
    name = it->first;
    md5 = it->second.md5;
    f = it->second.faults;
  }
  ApplyQuery(req, f);
  if (f.redirectStatus != 0) {
    res.status = f.redirectStatus;
    res.set_content("redirect fault\n", "text/plain");
    return;
  }
  // Everything but the redirect's own parameters travels on to the package.
  std::string forwarded;
  for (const auto& param : req.params) {
    if (param.first == "hops" || param.first == "redirect_status" || param.first == "redirect_origin") continue;
    if (f.redirectHops == 0 && param.first == "wrong_digest") continue;
    forwarded += (forwarded.empty() ? "" : "&") + Utils::PercentEncode(param.first) + "=" +
                 Utils::PercentEncode(param.second);
  }
  std::string location;
  if (f.redirectHops > 0) {
    location = Origin() + req.path + "?hops=" + std::to_string(f.redirectHops - 1) +
               (forwarded.empty() ? "" : "&" + forwarded);
  } else {
    location = (f.redirectOrigin.empty() ? Origin() : f.redirectOrigin) + "/pkg/" +
               (f.wrongDigest ? WrongDigest(md5) : md5) + "/" +
               Utils::PercentEncode(name) + (forwarded.empty() ? "" : "?" + forwarded);
  }
  res.status = 302;
  res.set_header("Location", location);
  res.set_content("", "text/plain");
}

void Server::State::HandlePackage(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[2];
  const bool isHead = req.method == "HEAD";
  Package pkg;
  Faults f;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = packages.find(name);
    if (it == packages.end() || (!it->second.bytes && it->second.path.empty())) {
      res.status = 404;
      res.set_content("no such package\n", "text/plain");
      return;
    }
    Package& stored = it->second;
    pkg = stored;
    f = stored.faults;
    const bool bodyFault = f.closeAfterBytes != kNoLimit || f.stallAfterBytes != kNoLimit;
    const bool applies = f.status != 0 || (!isHead && bodyFault);
    if (applies && f.faultyRequests > 0) {
      if (stored.faultsApplied < f.faultyRequests) {
        ++stored.faultsApplied;
      } else {
        f.closeAfterBytes = kNoLimit;
        f.stallAfterBytes = kNoLimit;
        f.status = 0;
      }
    }
  }
  ApplyQuery(req, f);

  // The server answers ranges itself (to be able to ignore them or break them off), so
  // the library must not apply them a second time to what this handler produces.
  const httplib::Ranges ranges = req.ranges;
  const_cast<httplib::Request&>(req).ranges.clear();

  if (isHead && f.headDelayMs > 0 && !Wait(f.headDelayMs)) {
    res.status = 503;
    return;
  }
  if (f.status != 0) {
    res.status = f.status;
    res.set_content("package fault\n", "text/plain");
    return;
  }

  uint64_t offset = 0;
  uint64_t length = pkg.size;
  res.status = 200;
  res.set_header("Accept-Ranges", "bytes");
  if (f.validators == Validators::Both || f.validators == Validators::EtagOnly) res.set_header("ETag", Etag(pkg.md5));
  if (f.validators == Validators::Both || f.validators == Validators::LastModifiedOnly)
    res.set_header("Last-Modified", HttpDate(pkg.modifiedSeconds));
  const bool conditionHolds = f.ignoreIfRange || !req.has_header("If-Range") ||
                              IfRangeHolds(req.get_header_value("If-Range"), pkg, f.validators);
  if (!f.ignoreRange && ranges.size() == 1 && conditionHolds) {
    const int64_t size = int64_t(pkg.size);
    int64_t first = ranges[0].first;
    int64_t last = ranges[0].second;
    if (first == -1) {  // suffix: the last n bytes
      first = std::max<int64_t>(0, size - last);
      last = size - 1;
    } else if (last == -1 || last >= size) {
      last = size - 1;
    }
    if (first < size && last >= first) first -= int64_t(std::min<uint64_t>(f.rangeShift, uint64_t(first)));
    if (first >= size || last < first) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content("", "text/plain");
      return;
    }
    offset = uint64_t(first);
    length = uint64_t(last - first + 1);
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                        std::to_string(last) + "/" + std::to_string(size));
  }
  if (isHead && f.headLength != 0) {
    // Written as a header of its own: the library's content length is a size_t, which
    // holds no such size in a 32-bit build.
    res.set_header("Content-Length", std::to_string(f.headLength));
    res.set_header("Content-Type", "application/octet-stream");
    return;
  }
  const Framing framing = res.status == 206 && f.rangeFraming ? *f.rangeFraming : f.framing;
  if (length == 0 && framing == Framing::ContentLength) {
    res.set_content("", "application/octet-stream");
    return;
  }

  std::shared_ptr<std::FILE> file;
  if (!pkg.bytes && !isHead) {
    file.reset(OpenForReading(pkg.path), [](std::FILE* fp) {
      if (fp) std::fclose(fp);
    });
    if (!file || !SeekTo(file.get(), offset)) {
      res.status = 500;
      res.set_content("cannot read the package\n", "text/plain");
      return;
    }
  }

  struct Progress {
    uint64_t sent = 0;
    bool stalled = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<char> buffer;
  };
  auto progress = std::make_shared<Progress>();
  auto bytes = pkg.bytes;
  // Sends the next piece; false ends the response by closing the connection.
  auto sendSome = [this, f, offset, length, bytes, file, progress, framing](
                      httplib::DataSink& sink) -> bool {
    Progress& p = *progress;
    if (p.sent >= length) {
      if (framing == Framing::Chunked) sink.done();
      // A close-delimited body ends with the connection.
      return framing != Framing::CloseDelimited;
    }
    if (p.sent >= f.closeAfterBytes) return false;
    if (!p.stalled && p.sent >= f.stallAfterBytes) {
      p.stalled = true;
      if (!Wait(f.stallMs) || f.closeAfterStall) return false;
    }
    uint64_t chunk = std::min<uint64_t>(kChunkBytes, length - p.sent);
    if (f.closeAfterBytes != kNoLimit) chunk = std::min(chunk, f.closeAfterBytes - p.sent);
    if (!p.stalled && f.stallAfterBytes != kNoLimit) chunk = std::min(chunk, f.stallAfterBytes - p.sent);
    if (f.rateBytesPerSecond > 0) {
      chunk = std::min<uint64_t>(chunk, std::max<uint64_t>(1, f.rateBytesPerSecond / 20));
      // Pace the connection: byte n may leave n / rate seconds after the first.
      const auto due = p.start + std::chrono::microseconds(p.sent * 1000000 / f.rateBytesPerSecond);
      const auto now = std::chrono::steady_clock::now();
      if (due > now) {
        auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
        if (!Wait(std::max<int64_t>(1, waitMs))) return false;
      }
    }
    const char* data;
    if (bytes) {
      data = bytes->data() + offset + p.sent;
    } else {
      p.buffer.resize(size_t(chunk));
      if (std::fread(p.buffer.data(), 1, size_t(chunk), file.get()) != chunk) return false;
      data = p.buffer.data();
    }
    if (!sink.write(data, size_t(chunk))) return false;
    p.sent += chunk;
    CountSent(size_t(chunk));
    return true;
  };

  const char* type = "application/octet-stream";
  switch (framing) {
    case Framing::ContentLength:
      res.set_content_provider(size_t(length), type,
                               [sendSome](size_t, size_t, httplib::DataSink& sink) {
                                 return sendSome(sink);
                               });
      break;
    case Framing::CloseDelimited:
      res.set_content_provider(type, [sendSome](size_t, httplib::DataSink& sink) {
        return sendSome(sink);
      });
      break;
    case Framing::Chunked:
      res.set_chunked_content_provider(type, [sendSome](size_t, httplib::DataSink& sink) {
        return sendSome(sink);
      });
      break;
  }
}

Server::Server(const TlsIdentity& tls) : m_State(std::make_shared<State>()) {
  // The callbacks below keep this plain pointer. It stays valid because the destructor stops the
  // server before the state is released.
  State* s = m_State.get();
  s->tls = !tls.certificatePem.empty();
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (s->tls) s->http = std::make_unique<httplib::SSLServer>(tls.certificatePem.c_str(), tls.keyPem.c_str());
#endif
  // Without TLS support a TLS server stays unusable: Start() refuses it.
  if (!s->http) s->http = std::make_unique<httplib::Server>();
  httplib::Server& http = *s->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(16); };
  // One request per connection ("Connection: close"), so that no worker sits on an idle
  // connection when the server stops; short I/O limits keep the stop bounded when a
  // client neither sends nor reads.
  http.set_keep_alive_max_count(1);
  http.set_keep_alive_timeout(1);
  http.set_read_timeout(2, 0);
  http.set_write_timeout(2, 0);

  http.set_pre_routing_handler([s](const httplib::Request& req, httplib::Response&) {
    auto record = std::make_shared<RequestRecord>();
    record->method = req.method;
    record->path = req.path;
    // path comes without the query, so the query is taken undecoded from the request target.
    auto q = req.target.find('?');
    if (q != std::string::npos) record->query = req.target.substr(q + 1);
    record->range = req.get_header_value("Range");
    record->userAgent = req.get_header_value("User-Agent");
    for (const auto& h : req.headers) {
      if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
          h.first == "LOCAL_PORT")
        continue;  // added by the library, not sent by the client
      record->headers.emplace(h.first, h.second);
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    // Logged before it is handled, so a running request is already visible in Requests() and
    // CountRequests(), with complete still false.
    s->log.push_back(record);
    s->handling[std::this_thread::get_id()] = record;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_logger([s](const httplib::Request& req, const httplib::Response& res) {
    std::lock_guard<std::mutex> lock(s->mutex);
    std::shared_ptr<RequestRecord> record;
    const auto it = s->handling.find(std::this_thread::get_id());
    if (it != s->handling.end()) {
      // Removed from the map, so that a later request refused on the same thread is not booked on
      // this record.
      record = std::move(it->second);
      s->handling.erase(it);
    }
    if (!record) {  // refused before routing (a malformed request line or range)
      record = std::make_shared<RequestRecord>();
      record->method = req.method;
      record->path = req.path;
      s->log.push_back(record);
    }
    record->status = res.status;
    // Bodies from a callback were counted by CountSent() as they went out. Here the fixed bodies
    // are added, except for HEAD, which sends none.
    if (!res.content_provider_ && req.method != "HEAD") record->bytesSent = res.body.size();
    record->complete = true;
    s->logChanged.notify_all();
    // Runs with the mutex held: the callback must not call Server methods that lock it, or the
    // thread blocks on itself.
    if (s->requestLog) s->requestLog(*record);
  });

  http.Get(kRedirectPattern, [s](const httplib::Request& req, httplib::Response& res) {
    s->HandleRedirect(req, res);
  });
  // Each segment excludes the slash, so a package name must not contain one.
  http.Get(R"(/pkg/([^/]+)/([^/]+))", [s](const httplib::Request& req, httplib::Response& res) {
    s->HandlePackage(req, res);
  });
  // The installer opens its terms and help pages through the redirect service, on the
  // host of its download address.
  http.Get(R"(/redirect/ver1/pdfeditor/(terms|help)/1\.0/installer/123456)",
           [](const httplib::Request& req, httplib::Response& res) {
             res.set_redirect("/" + req.matches[1].str(), 302);
           });
  http.Get("/terms", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kTermsPage, "text/html; charset=utf-8");
  });
  http.Get("/help", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kHelpPage, "text/html; charset=utf-8");
  });
}

// Joins the listening thread before the state that the callbacks point to goes away.
Server::~Server() { Stop(); }

// Port 0 lets the system choose a free one. A failed bind returns false before any thread exists,
// so another port can be tried.
bool Server::Start(int port) {
  State& s = *m_State;
  if (s.listenThread.joinable() || s.Stopping() || !s.http->is_valid()) return false;
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  if (s.tls) return false;  // this build has no TLS
#endif
  if (port == 0) {
    // The library reports failure as a negative number, which becomes 0, the common mark for "not
    // bound".
    m_Port = std::max(0, s.http->bind_to_any_port("127.0.0.1"));
  } else {
    m_Port = s.http->bind_to_port("127.0.0.1", port) ? port : 0;
  }
  if (m_Port == 0) return false;
  // Set before the thread starts, so the handlers can read it without a lock when they build
  // redirect URLs.
  s.port = m_Port;
  s.listenThread = std::thread([&s] {
    s.http->listen_after_bind();
    s.listenFinished = true;
  });
  // The socket already listens, so clients may connect at once; wait (bounded) for the
  // accept loop anyway so that Start() reports a loop that really runs.
  for (int i = 0; i < 5000 && !s.http->is_running() && !s.listenFinished; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return s.http->is_running();
}

void Server::Stop() {
  State& s = *m_State;
  {
    std::lock_guard<std::mutex> lock(s.stopMutex);
    // Has to precede the library's stop: ending the loop waits for the worker threads, and one in
    // a long stall would hold it up until Wait() sees this flag.
    s.stopping = true;
  }
  s.stopSignal.notify_all();
  // Makes a second call harmless, and one on a server that was never started.
  if (!s.listenThread.joinable()) return;
  // The library's stop() acts only once its loop runs, and the loop may be just starting:
  // ask until the loop has ended.
  while (!s.listenFinished) {
    s.http->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.listenThread.join();
}

std::string Server::BaseUrl() const { return OriginOf(m_State->tls, m_Port); }

// The library does not lock its route tables, so add handlers before Start().
httplib::Server& Server::Http() { return *m_State->http; }

void Server::AddPackage(const std::string& name, std::string bytes) {
  Package pkg;
  // Digest and size are taken before bytes is moved from, and outside the lock, so that hashing a
  // large package does not hold up requests.
  pkg.md5 = Md5Hex(bytes);
  pkg.size = bytes.size();
  pkg.bytes = std::make_shared<const std::string>(std::move(bytes));
  std::lock_guard<std::mutex> lock(m_State->mutex);
  // Creates an empty entry for a new name. Faults set earlier, even before the package existed,
  // carry over, while their count of affected requests starts again.
  auto& stored = m_State->packages[name];
  pkg.faults = stored.faults;
  pkg.modifiedSeconds = ModifiedNow(stored.modifiedSeconds);
  stored = std::move(pkg);
  // The first package added becomes the redirect's target until SelectPackage() changes it.
  if (m_State->selected.empty()) m_State->selected = name;
}

// Reads the file once for size and digest and keeps the path; the content is read again for each
// download. A failure returns false and leaves an existing entry as it was.
bool Server::AddPackageFile(const std::wstring& path, const std::string& name) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), &std::fclose);
  if (!file) return false;
  Utils::Md5 md5;
  std::vector<char> buffer(kChunkBytes);
  uint64_t size = 0;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    md5.Update(buffer.data(), n);
    size += n;
  }
  // fread returns 0 at the end and on an error alike, so this tells them apart; otherwise a
  // partial file would be registered with a matching digest.
  if (std::ferror(file.get())) return false;
  Package pkg;
  pkg.path = path;
  pkg.size = size;
  uint8_t digest[16];
  if (!md5.Final(digest)) return false;
  pkg.md5 = Utils::Md5::ToHex(digest);
  std::lock_guard<std::mutex> lock(m_State->mutex);
  auto& stored = m_State->packages[name];
  pkg.faults = stored.faults;
  pkg.modifiedSeconds = ModifiedNow(stored.modifiedSeconds);
  stored = std::move(pkg);
  if (m_State->selected.empty()) m_State->selected = name;
  return true;
}

bool Server::SelectPackage(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  if (m_State->packages.count(name) == 0) return false;
  m_State->selected = name;
  return true;
}

void Server::SetFaults(const std::string& name, const Faults& faults) {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  // An unknown name gets a placeholder entry, which lets faults be set before the package is
  // added.
  auto& pkg = m_State->packages[name];
  pkg.faults = faults;
  pkg.faultsApplied = 0;
}

std::string Server::PackageMd5(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  auto it = m_State->packages.find(name);
  return it == m_State->packages.end() ? std::string() : it->second.md5;
}

std::string Server::PackageEtag(const std::string& name) const {
  const std::string md5 = PackageMd5(name);
  return md5.empty() ? std::string() : Etag(md5);
}

std::string Server::PackageLastModified(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  auto it = m_State->packages.find(name);
  return it == m_State->packages.end() ? std::string() : HttpDate(it->second.modifiedSeconds);
}

// Needed after files changed on disk, because size, digest and date are those of the last reading.
// Packages held in memory are left alone.
bool Server::ReloadPackageFiles() {
  std::vector<std::pair<std::wstring, std::string>> files;
  {
    std::lock_guard<std::mutex> lock(m_State->mutex);
    // Collected first and processed after unlocking, since AddPackageFile() takes the same mutex.
    for (const auto& pkg : m_State->packages)
      if (!pkg.second.path.empty()) files.emplace_back(pkg.second.path, pkg.first);
  }
  bool all = true;
  // The call stands to the left of && so that the remaining files are still reloaded after one has
  // failed.
  for (const auto& file : files) all = AddPackageFile(file.first, file.second) && all;
  return all;
}

void Server::SetRequestLog(std::function<void(const RequestRecord&)> log) {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  m_State->requestLog = std::move(log);
}

uint64_t Server::PackageSize(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  auto it = m_State->packages.find(name);
  return it == m_State->packages.end() ? 0 : it->second.size;
}

std::string Server::RedirectUrl(bool xp) const {
  return BaseUrl() + kRedirectPath + (xp ? "download_silent_xp" : "download_silent") +
         kRedirectTail;
}

// For an unknown name the digest segment is empty, and the resulting URL matches no package route.
std::string Server::PackageUrl(const std::string& name) const {
  return BaseUrl() + "/pkg/" + PackageMd5(name) + "/" + Utils::PercentEncode(name);
}

std::vector<RequestRecord> Server::Requests() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  std::vector<RequestRecord> out;
  // Copies the records, because server threads go on changing the originals.
  for (const auto& r : m_State->log) out.push_back(*r);
  return out;
}

void Server::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  m_State->log.clear();
}

// Counts the completed records since the last ClearRequests(), not since this call. Returns false
// if the count is not reached in time.
bool Server::WaitForCompleteRequests(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_State->mutex);
  return m_State->logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    size_t done = 0;
    for (const auto& r : m_State->log) done += r->complete ? 1 : 0;
    return done >= count;
  });
}

// An empty method or prefix matches everything. Requests still in progress are included.
size_t Server::CountRequests(const std::string& method, const std::string& pathPrefix) const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  size_t n = 0;
  for (const auto& r : m_State->log) {
    if ((method.empty() || r->method == method) && r->path.compare(0, pathPrefix.size(), pathPrefix) == 0)
      ++n;
  }
  return n;
}

// Sums body bytes without headers, including what unfinished and broken-off responses have sent so
// far.
uint64_t Server::BytesSent(const std::string& pathPrefix) const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  uint64_t n = 0;
  for (const auto& r : m_State->log) {
    if (r->path.compare(0, pathPrefix.size(), pathPrefix) == 0) n += r->bytesSent;
  }
  return n;
}

}  // namespace devserver
