// What a hostile local client can try: header floods, slow clients, the control endpoint
// without its token, login guessing, and setups that would cancel another device's exchange.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "running_server.h"
#include "login_guard.h"

namespace {

using devtest::SdkDevice;
using devtest::Running;
namespace fs = std::filesystem;

// A bare TCP connection to the server, for requests no HTTP client would send.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool send(const std::string& bytes) {
    for (size_t sent = 0; connected_ && sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return connected_;
  }
  // What the server sends until it closes the connection (5 s at most).
  std::string readAll() {
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
      reply.append(buffer, static_cast<size_t>(n));
    }
    return reply;
  }

 private:
  int fd_;
  bool connected_ = false;
};

int statusOf(const std::string& reply) {
  return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string headers(size_t count, size_t valueLength) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += "X-Flood-" + std::to_string(i) + ": " + std::string(valueLength, 'v') + "\r\n";
  }
  return out;
}

TEST(Hardening, RequestHeadsAreBoundedBeforeTheyAreRead) {
  Running server;
  const std::string control = "GET /control/faults HTTP/1.1\r\nHost: t\r\nConnection: close\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"256 KiB of short headers", control + headers(8000, 20) + "\r\n", 431},
      {"one 256 KiB header", control + headers(1, 256 * 1024) + "\r\n", 431},
      {"too many headers", control + headers(80, 4) + "\r\n", 431},
      {"a body declared too large, never sent",
       "PUT /login HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n{}", 413},
      {"a 9,000-character target",
       "GET /srws/MAC?action=" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
      // The flood above did not stop the server, and a request within every bound is served.
      {"within the bounds",
       control + "Authorization: Bearer " + server.controlToken() + "\r\n" + headers(50, 100) +
           "\r\n",
       200},
  };
  for (const auto& c : cases) {
    RawClient client(server.port());
    ASSERT_TRUE(client.send(c.request)) << c.what;
    EXPECT_EQ(statusOf(client.readAll()), c.status) << c.what;
  }
}

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
void writeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509_sign(cert, key, EVP_sha256());
  std::FILE* out = std::fopen(certPath.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
  out = std::fopen(keyPath.c_str(), "w");
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(Hardening, HttpsKeepsTheSameBounds) {
  const fs::path folder =
      fs::temp_directory_path() / ("devserver-tls-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  devserver::ServerOptions options;
  options.port = 0;
  options.db_path = ":memory:";
  options.log_requests = false;
  options.cert_path = (folder / "cert.pem").string();
  options.key_path = (folder / "key.pem").string();
  writeSelfSignedCertificate(options.cert_path, options.key_path);
  devserver::DevServer server(options);
  std::string error;
  ASSERT_TRUE(server.open(error)) << error;
  server.start();
  httplib::SSLClient client("127.0.0.1", server.port());
  client.enable_server_certificate_verification(false);
  const auto flooded = client.Get("/control/faults", {{"X-Flood", std::string(64 * 1024, 'v')}});
  ASSERT_TRUE(flooded);
  EXPECT_EQ(flooded->status, 431);
  const auto valid =
      client.Get("/control/faults", {{"Authorization", "Bearer " + server.controlToken()}});
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->status, 200);
  server.stop();
  fs::remove_all(folder);
}

TEST(Hardening, SlowClientsAreCutOffAndDoNotStarveOthers) {
  devserver::ServerOptions options;
  options.port = 0;
  options.db_path = ":memory:";
  options.log_requests = false;
  options.limits.deadline = std::chrono::milliseconds(1000);
  devserver::DevServer server(options);
  std::string error;
  ASSERT_TRUE(server.open(error)) << error;
  server.start();

  // More trickling clients than cpp-httplib's default worker count, each sending one header
  // line every 100 ms for 2.5 s.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 12; ++i) {
    slow.push_back(std::make_unique<RawClient>(server.port()));
    slow.back()->send("GET /srws/MAC?action=ActionSetup HTTP/1.1\r\n");
  }
  std::thread trickle([&slow] {
    for (int round = 0; round < 25; ++round) {
      for (auto& client : slow) client->send("X-Slow: y\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(1, 500000);
  const auto answer = client.Get("/srws/MAC?action=ActionSetup&mode=otp");
  trickle.join();
  ASSERT_TRUE(answer) << "a valid request waited behind the slow clients";
  EXPECT_EQ(answer->status, 200);
  for (auto& c : slow) EXPECT_EQ(statusOf(c->readAll()), 408);
  server.stop();
}

TEST(Hardening, ControlNeedsTheBearerToken) {
  Running server;
  const std::string& token = server.controlToken();
  ASSERT_GE(token.size(), 32u);
  struct Case {
    const char* what;
    std::string authorization;
    int status;
  };
  const Case cases[] = {
      {"no token", "", 401},
      {"wrong token", "Bearer " + std::string(token.size(), '0'), 401},
      {"token cut short", "Bearer " + token.substr(1), 401},
      {"token as Basic", "Basic " + token, 401},
      {"the token", "Bearer " + token, 200},
  };
  httplib::Client client("127.0.0.1", server.port());
  for (const auto& c : cases) {
    httplib::Headers h;
    if (!c.authorization.empty()) h.emplace("Authorization", c.authorization);
    for (const char* path : {"/control/settings", "/control/devices"}) {
      const auto answer = client.Get(path, h);
      ASSERT_TRUE(answer) << c.what;
      EXPECT_EQ(answer->status, c.status) << c.what << " " << path;
    }
    const auto change = client.Put("/control/settings", h, R"({"otp_format":"8C"})", "text/json");
    ASSERT_TRUE(change) << c.what;
    EXPECT_EQ(change->status, c.status) << c.what;
  }
}

// The token file and the database hold secrets: owner only. The log hides codes and OTPs.
TEST(Hardening, FilesAreOwnerOnlyAndTheLogMasksSecrets) {
  const fs::path folder =
      fs::temp_directory_path() / ("devserver-hardening-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string db = (folder / "state.db").string();
  const std::string logPath = (folder / "log.txt").string();
  {
    // The request log goes to standard error: send it to a file for the test.
    const int savedStderr = ::dup(STDERR_FILENO);
    std::FILE* log = std::fopen(logPath.c_str(), "w");
    ::dup2(::fileno(log), STDERR_FILENO);
    devserver::ServerOptions options;
    options.port = 0;
    options.db_path = db;
    devserver::DevServer server(options);
    std::string error;
    const bool opened = server.open(error);
    std::string code;
    std::string login;
    if (opened) {
      server.start();
      httplib::Client client("127.0.0.1", server.port());
      const auto answer =
          client.Put("/api/enrollmentinit", {{"Authorization", "Basic c2VudHJlbDpzZW50cmVs"}}, "{}",
                     "application/json");
      code = answer ? devtest::JsonMember(answer->body, "enrolment_code") : "";
      login = answer ? devtest::JsonMember(answer->body, "login_otp") : "";
      server.stop();  // the log line is written once the request ends
    }
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    std::fclose(log);
    ASSERT_TRUE(opened) << error;
    ASSERT_EQ(code.size(), 14u);
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(code), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find(login), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("************" + code.substr(12)), std::string::npos);
    std::ifstream tokenFile(db + ".control-token");
    std::string token;
    tokenFile >> token;
    EXPECT_EQ(token, server.controlToken());
  }
  for (const std::string& path : {db, db + ".control-token"}) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
  fs::remove_all(folder);
}

// An SDK device enrolled and activated at the server.
void Activate(Running& server, SdkDevice& device) {
  ASSERT_EQ(device.Activate(devtest::Enrol(server).code), SR_OK);
}

TEST(Hardening, WrongLoginOtpsLockTheDevice) {
  Running server;
  SdkDevice device(server);
  Activate(server, device);
  ASSERT_EQ(device.Otp(1), SR_OK);
  const std::string otp = device.OtpText();
  auto login = [&](const std::string& value) {
    const auto answer = server.put(devserver::kLoginPath, R"({"device":")" +
                                                              std::string(device.ctx()->device_id) +
                                                              R"(","otp":")" + value + R"("})");
    return answer ? devtest::JsonMember(answer->body, "status") : "no answer";
  };
  for (int i = 0; i < devserver::LoginGuard::kFreeAttempts; ++i) {
    EXPECT_EQ(login("00000000"), "INVALID_OTP") << i;
  }
  EXPECT_EQ(login(otp), "LOCKED");  // even the right OTP, or guessing could go on
  ASSERT_EQ(server.remove("/control/login-locks")->status, 200);
  EXPECT_EQ(login(otp), "OK");
}

TEST(Hardening, LoginLocksGrowWithEachFurtherWrongOtp) {
  using Guard = devserver::LoginGuard;
  Guard guard;
  const auto start = Guard::Clock::now();
  const struct {
    int failures;
    int64_t lockedSeconds;
  } cases[] = {{4, 0}, {5, 30}, {6, 60}, {7, 120}, {12, 3600}, {30, 3600}};
  int failures = 0;
  for (const auto& c : cases) {
    while (failures < c.failures) {
      guard.failed("DV-1", start);
      ++failures;
    }
    EXPECT_EQ(guard.lockedFor("DV-1", start), c.lockedSeconds) << c.failures;
    EXPECT_EQ(guard.lockedFor("DV-2", start), 0);
  }
  EXPECT_EQ(guard.lockedFor("DV-1", start + Guard::kLongestLock), 0);
  guard.succeeded("DV-1");
  guard.failed("DV-1", start);
  EXPECT_EQ(guard.lockedFor("DV-1", start), 0);
}

TEST(Hardening, AStrangersSetupDoesNotCancelTheDevicesExchange) {
  Running server;
  SdkDevice device(server);
  Activate(server, device);
  ASSERT_EQ(device.OtpStart(1), SR_OK);
  // A stranger who knows the device id replays its setup and tries a finalize without proof.
  const std::string setup = device.lastRequest();
  ASSERT_EQ(devtest::ReplyText(server.get(setup)->body, "err"), "OK");
  std::string finalize = setup;
  finalize.replace(finalize.find("ActionSetup"), 11, "ActionFinalize");
  EXPECT_NE(devtest::ReplyText(server.get(finalize)->body, "err"), "OK");
  EXPECT_EQ(device.OtpFinalize(1), SR_OK);
}

TEST(Hardening, PendingChallengesExpire) {
  std::string error;
  auto store = devserver::Store::open(":memory:", error);
  ASSERT_TRUE(store) << error;
  store->addOtpChallenge("DV-1", {"c1", 1, 1120}, 1000);
  store->addOtpChallenge("DV-1", {"c2", 2, 1200}, 1000);
  EXPECT_EQ(store->otpChallenges("DV-1", 1119).size(), 2u);
  ASSERT_EQ(store->otpChallenges("DV-1", 1120).size(), 1u);
  EXPECT_EQ(store->otpChallenges("DV-1", 1120)[0].challenge, "c2");
  EXPECT_TRUE(store->otpChallenges("DV-2", 1000).empty());
}

}  // namespace
