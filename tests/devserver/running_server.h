// A DevServer on a free loopback port in this process, reached by plain HTTP and by the SDK.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "sdk/SRSdk.h"
#include "sdk/markup_parser.h"
#include "sdk/ws_exchange.h"
#include "server.h"
#include "support/sdk_handles.h"
#include "wrapper/json_reply.h"

namespace devtest {

class Running {
 public:
  explicit Running(const std::string& dbPath = ":memory:",
                   const std::function<void(devserver::ServerOptions&)>& adjust = {}) {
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
  ~Running() { server_->stop(); }

  int port() const { return server_->port(); }
  const std::string& controlToken() const { return server_->controlToken(); }
  httplib::Result service(const std::string& action, const std::string& query) {
    return get("/srws/MAC?action=" + action + query);
  }
  // /control/ requests carry the bearer token; other PUTs the back end's credentials.
  httplib::Result put(const std::string& path, const std::string& body, bool withAuth = true) {
    httplib::Headers headers = headersFor(path);
    if (withAuth && headers.empty()) {
      headers.emplace("Authorization", "Basic c2VudHJlbDpzZW50cmVs");  // sentrel:sentrel
    }
    return client_->Put(path, headers, body, "application/json");
  }
  httplib::Result get(const std::string& path) { return client_->Get(path, headersFor(path)); }
  httplib::Result remove(const std::string& path) {
    return client_->Delete(path, headersFor(path));
  }
  // Arms a fault or changes settings through the control endpoint; expects 200.
  void control(const std::string& path, const std::string& json) {
    const auto res = put(path, json);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

 private:
  httplib::Headers headersFor(const std::string& path) const {
    if (path.compare(0, 9, "/control/") != 0) return {};
    return {{"Authorization", "Bearer " + server_->controlToken()}};
  }

  std::unique_ptr<devserver::DevServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

// The text of a reply element as the SDK's parser reads it ("" when absent).
inline std::string ReplyText(const std::string& body, const char* name) {
  std::string writable = body;
  NodePtr doc(srMarkupParse(writable.data()));
  return doc ? srDocText(doc.get(), name) : "";
}

using SRCppWrap::detail::JsonStringMember;

// The code of a mass enrolment request.
inline std::string Enrol(Running& server) {
  const auto res =
      server.put(devserver::kMassEnrolmentPath, R"({"rrdi_code":"R1","secret_code":"s3cr3t"})");
  if (!res || res->status != 200) throw std::runtime_error("enrolment refused");
  return JsonStringMember(res->body, "enrolment_code");
}

// An SDK context whose transport GETs from the running server; its PIN is "2468".
class SdkDevice {
 public:
  explicit SdkDevice(Running& server)
      : server_(server), ctx_(SRInit(0, "SN-0042", "UK 7/x", &SdkDevice::Transport, this)) {
    SRWsServerSet(ctx(), ("http://127.0.0.1:" + std::to_string(server.port())).c_str());
  }
  SRContext* ctx() const { return ctx_.get(); }
  int32_t Activate(const std::string& code) {  // the first failing result, or 0
    const int32_t started = SRActivationStart(ctx(), code.c_str());
    return started != SR_OK ? started
                            : SRActivationFinalize(ctx(), code.c_str(), "2468", "Bench 3");
  }
  int32_t Otp(int32_t index) {
    const int32_t started = OtpStart(index);
    return started != SR_OK ? started : OtpFinalize(index);
  }
  int32_t OtpStart(int32_t index) { return SROnlineOtpStart(ctx(), index); }
  int32_t OtpFinalize(int32_t index) { return SROnlineOtpFinalize(ctx(), index, "2468"); }
  std::string OtpText() const {
    const char* otp = SROnlineOtpGet(ctx());
    return otp != nullptr ? otp : "";
  }
  const std::string& lastRequest() const { return lastRequest_; }  // its path and query

 private:
  static int32_t Transport(const char* url, int32_t, void* user) {
    auto* device = static_cast<SdkDevice*>(user);
    const std::string target(url);
    device->lastRequest_ = target.substr(target.find("/srws/"));
    const auto res = device->server_.get(device->lastRequest_);
    if (res) SRWsResponseSet(device->ctx(), res->body.c_str());
    return res ? res->status : 0;
  }
  Running& server_;
  ContextPtr ctx_;
  std::string lastRequest_;
};

}  // namespace devtest
