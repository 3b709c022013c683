// devserver::Server: the download-redirect service and package host on loopback, for
// tests, benchmarks and the demo. It binds 127.0.0.1 only, serves from a pool of its own
// threads and stops in its destructor within a few seconds, also with clients that are
// mid-transfer or have stopped reading. It answers one request per connection
// ("Connection: close"), so no connection idles while the server stops.
//
// Routes:
//   HEAD/GET /redirect/ver1/pdfeditor/{download_silent|download_silent_xp}/1.0/installer/123456
//       302 to /pkg/<md5 hex of the file>/<file name> of the selected package.
//   HEAD/GET /pkg/<anything>/<name>
//       The package <name>: HEAD answers with Content-Length; GET without Range gives 200
//       with the whole body; GET with one range ("bytes=a-b", "bytes=a-", "bytes=-n")
//       gives 206 with Content-Range; a range that starts past the end gives 416. Several
//       ranges are answered with the whole body (200). The digest component is not
//       checked. Unknown names give 404. Every answer carries the validators ETag (the
//       quoted MD5) and Last-Modified (when the package was added; a replacement is
//       always dated later); a range with If-Range is served only when the condition
//       names the current ETag (exactly) or Last-Modified date, else the whole body (200).
//   GET /terms, GET /help
//       Small HTML pages (UTF-8) for the installer's links.
//   GET /redirect/ver1/pdfeditor/{terms|help}/1.0/installer/123456
//       302 to /terms or /help: the addresses the installer opens.
//
// Faults. Every package has a Faults record (SetFaults); query parameters on a /pkg
// address override it field by field for that one request:
//   close_after=N      close the connection after N body bytes
//   stall_after=N      after N body bytes send nothing for stall_ms milliseconds,
//   stall_ms=S         then go on, or close the connection when stall_close=1
//   stall_close=1
//   status=C           answer with status C (500, 404, ...) and a short text body
//   ignore_range=1     send the whole body with 200 whatever the Range header says
//   framing=F          "length" (default), "close" (no Content-Length, the end of the
//                      body is the closed connection) or "chunked"
//   range_framing=F    the framing of range answers (206) alone, as for framing; HEAD
//                      and whole answers keep theirs (a server that gives ranges no length)
//   rate=B             send at most B body bytes per second on this connection
//   head_delay_ms=S    wait S milliseconds before answering a HEAD request
//   validators=V       "both" (default), "etag", "last_modified" or "none": the
//                      validators sent (If-Range can only match one that is sent)
//   ignore_if_range=1  serve a range whatever If-Range says (a server without it)
//   range_shift=N      answer a range that starts N bytes before the one asked for (not
//                      before byte 0), with the Content-Range of what it sends
//   head_length=N      a HEAD request announces Content-Length N (a size no disk holds)
// On a /redirect address:
//   wrong_digest=1     the target carries a 32-digit digest that is not the file's
//   hops=N             N extra redirects (through /redirect itself) before the package
//   redirect_status=C  the redirect itself answers with status C
//   redirect_origin=O  the redirect points at origin O ("http://127.0.0.1:PORT", say the
//                      same server over plain HTTP) instead of this server's own
// and every other parameter is passed on to the /pkg target, so a download address can
// carry package faults through the redirect.
//
// The per-package close, stall and status faults can be limited to the first K requests
// they apply to (Faults::faultyRequests), so that a client's retry or resume meets a
// healthy server. A HEAD request counts for `status` only (it has no body). Query
// parameters are never counted: they apply to every request that carries them.
//
// Every wait inside the server is bounded and ends early when the server stops.
//
// TLS: a server made with a TlsIdentity speaks HTTPS with that certificate (native
// build only, where cpp-httplib has OpenSSL; elsewhere Start() fails). Its addresses,
// the redirect targets among them, name the host "localhost", since certificate name
// checks do not all match an IP address.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devserver {

constexpr uint64_t kNoLimit = UINT64_MAX;

enum class Framing { ContentLength, CloseDelimited, Chunked };

enum class Validators { Both, EtagOnly, LastModifiedOnly, None };

struct Faults {
  uint64_t closeAfterBytes = kNoLimit;
  uint64_t stallAfterBytes = kNoLimit;
  int stallMs = 0;
  bool closeAfterStall = false;
  int status = 0;  // 0: the normal status
  // 0: close, stall and status apply to every request; K > 0: to the first K requests
  // they apply to, later ones are healthy.
  int faultyRequests = 0;
  bool ignoreRange = false;
  Framing framing = Framing::ContentLength;
  std::optional<Framing> rangeFraming;  // unset: range answers follow `framing`
  uint64_t rateBytesPerSecond = 0;  // 0: no limit
  int headDelayMs = 0;
  Validators validators = Validators::Both;
  bool ignoreIfRange = false;
  uint64_t rangeShift = 0;  // a range answer starts this many bytes early
  uint64_t headLength = 0;  // 0: HEAD announces the real size
  // Redirect faults, used when this package is the selected one.
  bool wrongDigest = false;
  int redirectHops = 0;
  int redirectStatus = 0;  // 0: 302
  std::string redirectOrigin;  // empty: the server's own
};

// One request as the server saw it. `status` and `bytesSent` are final once `complete`
// is set (after the response has been written or the connection given up).
struct RequestRecord {
  std::string method;
  std::string path;   // without the query
  std::string query;  // "a=1&b=2", empty without one
  std::string range;  // the Range header, empty without one
  std::string userAgent;
  std::multimap<std::string, std::string> headers;  // as received (names as sent)
  int status = 0;
  uint64_t bytesSent = 0;  // body bytes
  bool complete = false;
};

// The lowercase hexadecimal MD5 of some bytes.
std::string Md5Hex(const std::string& bytes);

// PEM files: the server's certificate (followed by any intermediates) and its key.
struct TlsIdentity {
  std::string certificatePem;
  std::string keyPem;
};

class Server {
 public:
  // Plain HTTP without an identity, HTTPS with one.
  explicit Server(const TlsIdentity& tls = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 on `port` (0: an ephemeral one) and starts serving. Routes mounted
  // on Http() must be added before Start(); packages and faults may change at any time.
  bool Start(int port = 0);
  // Stops serving and waits for the server's threads (also done by the destructor).
  void Stop();

  int Port() const { return m_Port; }
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT", or "https://localhost:PORT"
  httplib::Server& Http();

  // Adds or replaces a package. The first package added becomes the selected one.
  void AddPackage(const std::string& name, std::string bytes);
  // Serves a file from disk, read per request (large files are never held in memory).
  // False when the file cannot be read.
  bool AddPackageFile(const std::wstring& path, const std::string& name);
  bool SelectPackage(const std::string& name);  // the one /redirect points at
  void SetFaults(const std::string& name, const Faults& faults);

  std::string PackageMd5(const std::string& name) const;  // empty for an unknown name
  std::string PackageEtag(const std::string& name) const;  // "\"<md5>\"", empty when unknown
  std::string PackageLastModified(const std::string& name) const;  // an HTTP date
  // Reads every package served from disk again (a test replaced the file between two
  // runs of a client): new digest, size, ETag and Last-Modified. False when one cannot
  // be read (it keeps what it had).
  bool ReloadPackageFiles();
  uint64_t PackageSize(const std::string& name) const;
  // Full addresses: the redirect of the selected package (xp: the download_silent_xp
  // route) and the package's own address /pkg/<md5>/<name>.
  std::string RedirectUrl(bool xp = false) const;
  std::string PackageUrl(const std::string& name) const;

  // The request log, oldest first.
  std::vector<RequestRecord> Requests() const;
  void ClearRequests();
  // Called with each request once it is complete, on a server thread and under the
  // server's lock, so it must not call the Server (the program's request log file).
  // Set before Start().
  void SetRequestLog(std::function<void(const RequestRecord&)> log);
  // Waits (at most timeoutMs) until `count` requests are complete; true when they are.
  bool WaitForCompleteRequests(size_t count, int timeoutMs) const;
  // Counters over the log: requests with this method ("" any) whose path begins with
  // `pathPrefix`, and the body bytes sent to them.
  size_t CountRequests(const std::string& method, const std::string& pathPrefix) const;
  uint64_t BytesSent(const std::string& pathPrefix) const;

  struct State;  // shared with the request handlers

 private:
  std::shared_ptr<State> m_State;
  int m_Port = 0;
};

}  // namespace devserver
