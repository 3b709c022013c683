// zelvan-devserver: serves the packages named on the command line on 127.0.0.1 until
// SIGTERM or SIGINT, and prints its base address on the first line of its output.
//
//   zelvan-devserver [--port N] --package PATH[=NAME] ... [--route-package NAME]
//                    [--rate BYTES_PER_SECOND] [--close-after N --faulty-requests K]
//                    [--stall-after N --stall-ms S] [--status CODE] [--wrong-digest]
//                    [--hops N] [--head-delay-ms S] [--request-log FILE]
//                    [--tls-cert PEM --tls-key PEM [--tls-port N]]
//
// --request-log appends one line per finished request to FILE:
//   GET /pkg/<md5>/x.exe?q range=bytes=100- if-range="<md5>" status=206 bytes=900
// POST /control/packages/reload reads the package files again (a test replaced one
// between two runs of the installer) and answers with the new digest of each.
//
// With a TLS certificate it also serves HTTPS (the same packages, faults and collector)
// and prints that base address ("https://localhost:PORT") on the second line.
// The fault options apply to every package (see devserver.h); without --route-package
// the first package is the one the redirect points at.
#include "collector/collector.h"
#include "devserver/devserver.h"
#include "base/text.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

int Usage(const char* message) {
  std::fprintf(stderr, "zelvan-devserver: %s\n", message);
  std::fprintf(stderr,
               "usage: zelvan-devserver [--port N] --package PATH[=NAME] ... "
               "[--route-package NAME] [--rate B/S] [--close-after N] [--faulty-requests K] "
               "[--stall-after N] [--stall-ms S] [--status CODE] [--wrong-digest] [--hops N] "
               "[--head-delay-ms S] [--request-log FILE] [--tls-cert PEM --tls-key PEM [--tls-port N]]\n");
  return 2;
}

bool ToNumber(const char* text, unsigned long long& value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *end == '\0';
}

// One line of the request log; values are as received, so blanks inside them stay.
std::string LogLine(const devserver::RequestRecord& r) {
  auto header = [&](const char* name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("-") : it->second;
  };
  return r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) +
         " range=" + (r.range.empty() ? "-" : r.range) + " if-range=" + header("If-Range") +
         " status=" + std::to_string(r.status) + " bytes=" + std::to_string(r.bytesSent) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int tlsPort = 0;
  devserver::TlsIdentity tls;
  std::vector<std::pair<std::string, std::string>> packages;  // path, name
  std::string routePackage;
  std::string requestLog;
  devserver::Faults faults;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    auto number = [&] {
      if (!ToNumber(value, n)) return false;
      ++i;
      return true;
    };
    if (arg == "--port") {
      if (!number() || n > 65535) return Usage("--port needs a port number");
      port = int(n);
    } else if (arg == "--package") {
      if (!value) return Usage("--package needs a path");
      std::string given = value;
      ++i;
      auto eq = given.rfind('=');
      std::string path = eq == std::string::npos ? given : given.substr(0, eq);
      std::string name = eq == std::string::npos ? "" : given.substr(eq + 1);
      if (name.empty()) {
        auto slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
      }
      packages.emplace_back(path, name);
    } else if (arg == "--route-package") {
      if (!value) return Usage("--route-package needs a name");
      routePackage = value;
      ++i;
    } else if (arg == "--rate") {
      if (!number()) return Usage("--rate needs bytes per second");
      faults.rateBytesPerSecond = n;
    } else if (arg == "--close-after") {
      if (!number()) return Usage("--close-after needs a byte count");
      faults.closeAfterBytes = n;
    } else if (arg == "--faulty-requests") {
      if (!number()) return Usage("--faulty-requests needs a count");
      faults.faultyRequests = int(n);
    } else if (arg == "--stall-after") {
      if (!number()) return Usage("--stall-after needs a byte count");
      faults.stallAfterBytes = n;
    } else if (arg == "--stall-ms") {
      if (!number()) return Usage("--stall-ms needs milliseconds");
      faults.stallMs = int(n);
    } else if (arg == "--status") {
      if (!number()) return Usage("--status needs a status code");
      faults.status = int(n);
    } else if (arg == "--wrong-digest") {
      faults.wrongDigest = true;
    } else if (arg == "--hops") {
      if (!number()) return Usage("--hops needs a count");
      faults.redirectHops = int(n);
    } else if (arg == "--head-delay-ms") {
      if (!number()) return Usage("--head-delay-ms needs milliseconds");
      faults.headDelayMs = int(n);
    } else if (arg == "--request-log") {
      if (!value) return Usage("--request-log needs a file");
      requestLog = value;
      ++i;
    } else if (arg == "--tls-cert" || arg == "--tls-key") {
      if (!value) return Usage("--tls-cert and --tls-key need a PEM file");
      (arg == "--tls-cert" ? tls.certificatePem : tls.keyPem) = value;
      ++i;
    } else if (arg == "--tls-port") {
      if (!number() || n > 65535) return Usage("--tls-port needs a port number");
      tlsPort = int(n);
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  // Block the stop signals before any thread starts, so that every thread inherits the
  // mask and sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  if (tls.certificatePem.empty() != tls.keyPem.empty()) return Usage("--tls-cert and --tls-key go together");

  devserver::Server server;
  std::unique_ptr<devserver::Server> tlsServer;
  if (!tls.certificatePem.empty()) tlsServer = std::make_unique<devserver::Server>(tls);
  for (devserver::Server* each : {&server, tlsServer.get()}) {
    if (!each) continue;
    for (const auto& pkg : packages) {
      if (!each->AddPackageFile(Utils::Utf8ToWide(pkg.first), pkg.second)) {
        std::fprintf(stderr, "zelvan-devserver: cannot read %s\n", pkg.first.c_str());
        return 1;
      }
      each->SetFaults(pkg.second, faults);
    }
    if (!routePackage.empty() && !each->SelectPackage(routePackage)) {
      return Usage("--route-package names no --package");
    }
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFile(nullptr, &std::fclose);
  if (!requestLog.empty()) {
    logFile.reset(std::fopen(requestLog.c_str(), "a"));
    if (!logFile) {
      std::fprintf(stderr, "zelvan-devserver: cannot write %s\n", requestLog.c_str());
      return 1;
    }
    // The servers call this under their own locks; both write through one stdio stream,
    // whose calls the C library serialises.
    std::FILE* out = logFile.get();
    for (devserver::Server* each : {&server, tlsServer.get()}) {
      if (each)
        each->SetRequestLog([out](const devserver::RequestRecord& r) {
          const std::string line = LogLine(r);
          std::fwrite(line.data(), 1, line.size(), out);
          std::fflush(out);
        });
    }
  }
  for (devserver::Server* each : {&server, tlsServer.get()}) {
    if (!each) continue;
    each->Http().Post("/control/packages/reload", [each, &packages](const httplib::Request&, httplib::Response& res) {
      if (!each->ReloadPackageFiles()) {
        res.status = 500;
        res.set_content("a package file cannot be read\n", "text/plain");
        return;
      }
      std::string text;
      for (const auto& pkg : packages) text += pkg.second + " " + each->PackageMd5(pkg.second) + "\n";
      res.set_content(text, "text/plain");
    });
  }

  // Further services mount their routes on server.Http() here, before Start().
  // The analytics collector; its records go to the SQLite file that ZV_COLLECTOR_DB
  // names, or stay in memory (GET /sa/records lists them either way).
  const char* collectorDb = std::getenv("ZV_COLLECTOR_DB");
  collector::Collector analytics(collector::OpenRecordStore(collectorDb ? collectorDb : ""));
  analytics.Mount(server.Http());
  if (tlsServer) analytics.Mount(tlsServer->Http());

  if (!server.Start(port)) {
    std::fprintf(stderr, "zelvan-devserver: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  if (tlsServer && !tlsServer->Start(tlsPort)) {
    std::fprintf(stderr, "zelvan-devserver: cannot serve HTTPS on 127.0.0.1:%d with %s\n", tlsPort,
                 tls.certificatePem.c_str());
    return 1;
  }
  std::printf("%s\n", server.BaseUrl().c_str());
  if (tlsServer) std::printf("%s\n", tlsServer->BaseUrl().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  analytics.Stop();  // ends a stalled post at once
  server.Stop();
  if (tlsServer) tlsServer->Stop();
  return 0;
}
