#include "running_server.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sdk/markup_parser.h"
#include "sdk/ws_exchange.h"

namespace devtest {

Running::Running(const std::string& dbPath,
                 const std::function<void(devserver::ServerOptions&)>& adjust) {
  devserver::ServerOptions options;
  options.port = 0;
  options.db_path = dbPath;
  options.log_requests = false;
  if (adjust) adjust(options);
  server_ = std::make_unique<devserver::DevServer>(options);
  std::string error;
  if (!server_->open(error)) throw std::runtime_error(error);
  server_->start();
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  client_->set_url_encode(false);
  client_->set_read_timeout(10);
}

httplib::Headers Running::headersFor(const std::string& path) const {
  if (path.compare(0, 9, "/control/") != 0) return {};
  return {{"Authorization", "Bearer " + server_->controlToken()}};
}

httplib::Result Running::put(const std::string& path, const std::string& body, bool withAuth) {
  httplib::Headers headers = headersFor(path);
  if (withAuth && headers.empty()) {
    headers.emplace("Authorization", "Basic c2VudHJlbDpzZW50cmVs");  // sentrel:sentrel
  }
  return client_->Put(path, headers, body, "application/json");
}

void Running::control(const std::string& path, const std::string& json) {
  const auto res = put(path, json);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
}

std::string ReplyText(const std::string& body, const char* name) {
  std::vector<char> writable(body.begin(), body.end());
  writable.push_back('\0');
  NodePtr doc(srMarkupParse(writable.data()));
  return doc ? srDocText(doc.get(), name) : "";
}

std::string JsonMember(const std::string& body, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = body.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return body.substr(from, body.find('"', from) - from);
}

std::string Enrol(Running& server) {
  const auto res =
      server.put(devserver::kMassEnrolmentPath, R"({"rrdi_code":"R1","secret_code":"s3cr3t"})");
  if (!res || res->status != 200) throw std::runtime_error("enrolment refused");
  return JsonMember(res->body, "enrolment_code");
}

SdkDevice::SdkDevice(Running& server)
    : server_(server), ctx_(SRInit(0, "SN-0042", "UK 7/x", &SdkDevice::Transport, this)) {
  SRWsServerSet(ctx(), ("http://127.0.0.1:" + std::to_string(server.port())).c_str());
}

int32_t SdkDevice::Activate(const std::string& code) {
  const int32_t started = SRActivationStart(ctx(), code.c_str());
  return started != SR_OK ? started : SRActivationFinalize(ctx(), code.c_str(), "2468", "Bench 3");
}

std::string SdkDevice::OtpText() const {
  const char* otp = SROnlineOtpGet(ctx());
  return otp != nullptr ? otp : "";
}

int32_t SdkDevice::Transport(const char* url, int32_t, void* user) {
  auto* device = static_cast<SdkDevice*>(user);
  const std::string target(url);
  device->lastRequest_ = target.substr(target.find("/srws/"));
  const auto res = device->server_.get(device->lastRequest_);
  if (res) SRWsResponseSet(device->ctx(), res->body.c_str());
  return res ? res->status : 0;
}

}  // namespace devtest
