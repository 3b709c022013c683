// The zelvan-devserver program as the demo runs it: a child process that prints its
// address, serves a package from disk with the faults of its options (also over HTTPS),
// and ends cleanly on SIGTERM.
#include "devserver/devserver.h"
#include "test_support.h"
#include "base/text.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as "<missing>", so a failed search prints that text and not
// an empty one.
std::string ReadAll(const std::wstring& path) {
  std::FILE* f = std::fopen(Utils::WideToUtf8(path).c_str(), "rb");
  if (!f) return "<missing>";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Without a pipe, pid stays -1 and out null. Nothing is released on destruction: the test itself
// waits for the process and closes out.
struct Child {
  pid_t pid = -1;
  std::FILE* out = nullptr;
};

// Starts args[0], which must be a path since execv does not search PATH, with its standard output
// on a pipe. Standard error stays the test's own.
Child Spawn(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // Descriptor 1 now keeps the pipe open, so both original descriptors can go.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    // execv takes mutable pointers but does not write through them. The strings belong to args,
    // which lives until the new program replaces this one.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 differs from the codes the tests expect (0, 1 and 2).
    _exit(127);
  }
  // With the parent's write end closed, reading out meets end of file once the child is gone, so
  // fgets cannot wait forever on a child that printed nothing.
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

// Gives the exit code, -1 when a signal ended the child, or -2 when it had to be killed here. Real
// exit codes are 0 to 255, so neither is mistaken for one.
int WaitExit(pid_t pid) {
  int status = 0;
  // Bounded: the program must end within ten seconds of the signal.
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  // Reaps the killed child, so that no zombie stays behind.
  waitpid(pid, &status, 0);
  return -2;
}

TEST(DevServerProgram, ServesItsPackagesUntilTerminated) {
  zvtest::TempDir dir(L"devprog");
  std::string bytes(150000, 'x');
  // The period 253 does not divide a power of two, so a piece sent from 4096 bytes too far on
  // differs (4096 % 253 is 48).
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 253);
  dir.write(L"setup.bin", bytes);
  dir.write(L"other.bin", "other");
  const std::string setup = Utils::WideToUtf8(dir.file(L"setup.bin"));
  const std::string other = Utils::WideToUtf8(dir.file(L"other.bin"));

  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // other.bin comes first and would be the redirect's target without --route-package; "=pkg.exe"
    // gives the second file a served name unlike its own.
    Child child = Spawn({ZV_DEVSERVER_PROGRAM, "--package", other, "--package", setup + "=pkg.exe",
                         "--route-package", "pkg.exe", "--close-after", "1000", "--faulty-requests", "1"});
    ASSERT_GT(child.pid, 0);
    char line[256] = {};
    // The program prints its address after Start(), so this read also waits until the server
    // listens.
    ASSERT_NE(std::fgets(line, sizeof line, child.out), nullptr);
    std::string base(line);
    base.erase(base.find_last_not_of("\r\n") + 1);
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_EQ(base.compare(0, prefix.size(), prefix), 0) << base;

    httplib::Client client("127.0.0.1", std::stoi(base.substr(prefix.size())));
    client.set_follow_location(true);
    const char* route = "/redirect/ver1/pdfeditor/download_silent/1.0/installer/123456";
    EXPECT_FALSE(client.Get(route));  // the first request breaks off after 1000 bytes
    // The broken GET used up the single faulty request, so this one gets the whole body.
    auto res = client.Get(route);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, bytes);
    EXPECT_EQ(res->location, base + "/pkg/" + devserver::Md5Hex(bytes) + "/pkg.exe");

    // The program waits for the signal and returns 0 from main; a child ended by the signal itself
    // would give -1.
    kill(child.pid, signal);
    EXPECT_EQ(WaitExit(child.pid), 0);
    std::fclose(child.out);
  }
}

std::string ReadLine(std::FILE* in) {
  char line[256] = {};
  if (!std::fgets(line, sizeof line, in)) return "";
  std::string text(line);
  // For a line of nothing but line endings npos + 1 wraps to 0 and the text becomes empty.
  text.erase(text.find_last_not_of("\r\n") + 1);
  return text;
}

// The request log file shows what each request asked for and got, and a package file
// replaced on disk is served as a new version after the reload.
TEST(DevServerProgram, RequestLogAndPackageReload) {
  zvtest::TempDir dir(L"devprog-log");
  const std::string first(200000, 'a');
  dir.write(L"setup.bin", first);
  const std::string log = Utils::WideToUtf8(dir.file(L"requests.log"));
  Child child = Spawn({ZV_DEVSERVER_PROGRAM, "--package", Utils::WideToUtf8(dir.file(L"setup.bin")) + "=pkg.exe",
                       "--request-log", log});
  ASSERT_GT(child.pid, 0);
  const std::string base = ReadLine(child.out);
  httplib::Client client("127.0.0.1", std::stoi(base.substr(base.rfind(':') + 1)));
  const std::string md5 = devserver::Md5Hex(first);
  const std::string path = "/pkg/" + md5 + "/pkg.exe";
  // The tag is current, so the range is served: 200000 - 150000 = 50000 bytes, the count looked
  // for in the log below.
  auto ranged = client.Get(path.c_str(), {{"Range", "bytes=150000-"}, {"If-Range", "\"" + md5 + "\""}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 206);

  const std::string second(250000, 'b');
  dir.write(L"setup.bin", second);
  auto reload = client.Post("/control/packages/reload", "", "text/plain");
  ASSERT_TRUE(reload);
  EXPECT_EQ(reload->status, 200);
  EXPECT_EQ(reload->body, "pkg.exe " + devserver::Md5Hex(second) + "\n");
  // The same request again. The old digest in the path does no harm, as it is not checked, but the
  // old tag in If-Range no longer matches, so all 250000 bytes come with 200.
  auto refused = client.Get(path.c_str(), {{"Range", "bytes=150000-"}, {"If-Range", "\"" + md5 + "\""}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);
  EXPECT_EQ(refused->body, second);

  kill(child.pid, SIGTERM);
  EXPECT_EQ(WaitExit(child.pid), 0);
  std::fclose(child.out);
  // Read only after the child has ended, since a client can have its answer before the request's
  // line is written.
  const std::string lines = ReadAll(dir.file(L"requests.log"));
  EXPECT_NE(lines.find("GET " + path + " range=bytes=150000- if-range=\"" + md5 + "\" status=206 bytes=50000\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("GET " + path + " range=bytes=150000- if-range=\"" + md5 + "\" status=200 bytes=250000\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("POST /control/packages/reload range=- if-range=- status=200"), std::string::npos) << lines;
}

TEST(DevServerProgram, ServesHttpsBesideHttpAndItsRedirectsStayOnHttps) {
  zvtest::TempDir dir(L"devprog-tls");
  const std::string bytes(70000, 'y');
  dir.write(L"setup.bin", bytes);
  const std::string certs = ZV_TEST_CERT_DIR;
  Child child = Spawn({ZV_DEVSERVER_PROGRAM, "--package", Utils::WideToUtf8(dir.file(L"setup.bin")) + "=pkg.exe",
                       "--tls-cert", certs + "/good.pem", "--tls-key", certs + "/good-key.pem"});
  ASSERT_GT(child.pid, 0);
  const std::string plain = ReadLine(child.out);
  const std::string secure = ReadLine(child.out);
  EXPECT_EQ(plain.rfind("http://127.0.0.1:", 0), 0u) << plain;
  const std::string prefix = "https://localhost:";
  ASSERT_EQ(secure.rfind(prefix, 0), 0u) << secure;

  // Connects by the name the server uses in its HTTPS addresses and verifies the certificate
  // against ca.pem, so a wrong name or issuer fails the request.
  httplib::SSLClient client("localhost", std::stoi(secure.substr(prefix.size())));
  client.set_ca_cert_path((certs + "/ca.pem").c_str());
  client.enable_server_certificate_verification(true);
  client.set_follow_location(true);
  auto res = client.Get("/redirect/ver1/pdfeditor/download_silent/1.0/installer/123456");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, bytes);
  // The body alone would not show a redirect to the plain server, which serves the same package;
  // the address does.
  EXPECT_EQ(res->location, secure + "/pkg/" + devserver::Md5Hex(bytes) + "/pkg.exe");

  kill(child.pid, SIGTERM);
  EXPECT_EQ(WaitExit(child.pid), 0);
  std::fclose(child.out);
}

// Code 2 stands for wrong usage, 1 for a file or server that could not be used. A program that
// accepted the options would keep running and give -2 after ten seconds.
TEST(DevServerProgram, RefusesBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"--port"}, 2},
      {{"--rate", "fast"}, 2},
      {{"--bogus"}, 2},
      {{"--package", "/nonexistent/zv-devserver-missing.bin"}, 1},
      {{"--route-package", "absent.exe"}, 2},
      {{"--tls-cert", ZV_TEST_CERT_DIR "/good.pem"}, 2},  // no key
      {{"--tls-cert", "/nonexistent/zv-cert.pem", "--tls-key", "/nonexistent/zv-key.pem"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{ZV_DEVSERVER_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[1]);
    Child child = Spawn(args);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(WaitExit(child.pid), c.exitCode);
    std::fclose(child.out);
  }
}

}  // namespace
