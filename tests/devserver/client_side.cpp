#include "client_side.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

namespace devtest {

namespace {

Bytes digest(const Bytes& data) {
  Bytes out(32);
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

Bytes mgf1(const Bytes& seed, size_t length) {
  Bytes out;
  for (uint32_t counter = 0; out.size() < length; ++counter) {
    Bytes input = seed;
    for (int shift = 24; shift >= 0; shift -= 8) input.push_back(uint8_t(counter >> shift));
    const Bytes d = digest(input);
    out.insert(out.end(), d.begin(), d.end());
  }
  out.resize(length);
  return out;
}

// m^17 mod n as exactly k big-endian bytes.
Bytes power17(const Bytes& m, const Bytes& n) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* bm = BN_bin2bn(m.data(), int(m.size()), nullptr);
  BIGNUM* bn = BN_bin2bn(n.data(), int(n.size()), nullptr);
  BIGNUM* be = BN_new();
  BIGNUM* r = BN_new();
  BN_set_word(be, 17);
  BN_mod_exp(r, bm, be, bn, ctx);
  Bytes out(n.size());
  BN_bn2binpad(r, out.data(), int(out.size()));
  BN_free(bm);
  BN_free(bn);
  BN_free(be);
  BN_free(r);
  BN_CTX_free(ctx);
  return out;
}

Bytes trimmedModulus(const std::string& modulusHex) {
  Bytes n = unhex(modulusHex);
  while (!n.empty() && n.front() == 0) n.erase(n.begin());
  return n;
}

}  // namespace

std::string hex(const Bytes& bytes) {
  std::string out;
  char two[3];
  for (const uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

Bytes unhex(const std::string& text) {
  if (text.size() % 2 != 0) throw std::invalid_argument("odd hex");
  Bytes out;
  for (size_t i = 0; i < text.size(); i += 2) {
    out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string urlEncode(const std::string& text) {
  std::string out;
  char escape[4];
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      std::snprintf(escape, sizeof escape, "%%%02x", u);
      out += escape;
    }
  }
  return out;
}

std::string sha256Hex(const std::string& text) {
  return hex(digest(Bytes(text.begin(), text.end())));
}

std::string aesEcbHex(const std::string& keyHex, const std::string& dataHex, bool encrypt) {
  const Bytes key = unhex(keyHex);
  const Bytes data = unhex(dataHex);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(data.size() + 16);
  int len = 0;
  int tail = 0;
  EVP_CipherUpdate(ctx, out.data(), &len, data.data(), int(data.size()));
  EVP_CipherFinal_ex(ctx, out.data() + len, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(size_t(len + tail));
  return hex(out);
}

std::string rsaEncryptHex(const Bytes& message, const std::string& modulusHex) {
  const Bytes n = trimmedModulus(modulusHex);
  const size_t k = n.size();
  const size_t piece = k - 66;
  Bytes out;
  for (size_t offset = 0; offset < message.size(); offset += piece) {
    const Bytes m(message.begin() + long(offset),
                  message.begin() + long(std::min(message.size(), offset + piece)));
    Bytes db = digest({});
    db.resize(k - 33 - m.size() - 1, 0);
    db.push_back(0x01);
    db.insert(db.end(), m.begin(), m.end());
    Bytes seed(32);
    RAND_bytes(seed.data(), 32);
    const Bytes dbMask = mgf1(seed, db.size());
    for (size_t i = 0; i < db.size(); ++i) db[i] ^= dbMask[i];
    const Bytes seedMask = mgf1(db, 32);
    for (size_t i = 0; i < 32; ++i) seed[i] ^= seedMask[i];
    Bytes block{0x00};
    block.insert(block.end(), seed.begin(), seed.end());
    block.insert(block.end(), db.begin(), db.end());
    const Bytes c = power17(block, n);
    out.insert(out.end(), c.begin(), c.end());
  }
  return hex(out);
}

std::string rsaRecoverHex(const std::string& cipherHex, const std::string& modulusHex) {
  const Bytes n = trimmedModulus(modulusHex);
  const Bytes cipher = unhex(cipherHex);
  const size_t k = n.size();
  if (k < 67 || cipher.size() % k != 0) return "";
  Bytes out;
  for (size_t offset = 0; offset < cipher.size(); offset += k) {
    const Bytes em =
        power17(Bytes(cipher.begin() + long(offset), cipher.begin() + long(offset + k)), n);
    Bytes seed(em.begin() + 1, em.begin() + 33);
    Bytes db(em.begin() + 33, em.end());
    const Bytes seedMask = mgf1(db, 32);
    for (size_t i = 0; i < 32; ++i) seed[i] ^= seedMask[i];
    const Bytes dbMask = mgf1(seed, db.size());
    for (size_t i = 0; i < db.size(); ++i) db[i] ^= dbMask[i];
    if (!std::equal(db.begin(), db.begin() + 32, digest({}).begin())) return "";
    size_t i = 32;
    while (i < db.size() && db[i] != 0x01) ++i;
    if (i == db.size()) return "";
    out.insert(out.end(), db.begin() + long(i) + 1, db.end());
  }
  return hex(out);
}

std::string otp(const std::string& k1, int32_t defi, const std::string& secret,
                const std::string& format) {
  const Bytes d = unhex(sha256Hex(k1 + ":" + std::to_string(defi) + ":" + secret));
  const uint64_t hi =
      (uint64_t(d[0]) << 24 | uint64_t(d[1]) << 16 | uint64_t(d[2]) << 8 | d[3]) & 0x0FFFFFFF;
  const uint64_t lo = (uint64_t(d[6]) << 8 | d[7]) & 0x3FF;
  uint64_t value = hi * 1024 + lo;
  if (format == "8C") {
    char text[16];
    std::snprintf(text, sizeof text, "%08llu", static_cast<unsigned long long>(value & 0x7FFFFF));
    return text;
  }
  std::string out;
  for (int i = 0; i < 8; ++i, value /= 36)
    out.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[value % 36]);
  return out;
}

Reply::Reply(const std::string& body) {
  // Child elements written as <name>text</name>; anything else is skipped.
  size_t pos = 0;
  while ((pos = body.find('<', pos)) != std::string::npos) {
    const size_t nameEnd = body.find('>', pos);
    if (nameEnd == std::string::npos) break;
    const std::string name = body.substr(pos + 1, nameEnd - pos - 1);
    const size_t textEnd = body.find('<', nameEnd);
    if (name.empty() || name.find_first_of("/?! ") != std::string::npos ||
        textEnd == std::string::npos ||
        body.compare(textEnd, name.size() + 3, "</" + name + ">") != 0) {
      pos = nameEnd;
      continue;
    }
    std::string text = body.substr(nameEnd + 1, textEnd - nameEnd - 1);
    for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                    {"&gt;", ">"},
                                    {"&quot;", "\""},
                                    {"&apos;", "'"},
                                    {"&amp;", "&"}}) {
      for (size_t p; (p = text.find(entity)) != std::string::npos;) {
        text.replace(p, entity.size(), c);
      }
    }
    elements_[name].push_back(text);
    pos = textEnd;
  }
}

std::string Reply::get(const std::string& name, size_t index) const {
  const auto it = elements_.find(name);
  return it == elements_.end() || index >= it->second.size() ? "" : it->second[index];
}

size_t Reply::count(const std::string& name) const {
  const auto it = elements_.find(name);
  return it == elements_.end() ? 0 : it->second.size();
}

Running::Running(const std::string& dbPath) {
  devserver::ServerOptions options;
  options.port = 0;
  options.db_path = dbPath;
  options.log_requests = false;
  server_ = std::make_unique<devserver::DevServer>(options);
  std::string error;
  if (!server_->open(error)) throw std::runtime_error(error);
  server_->start();
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  client_->set_url_encode(false);
  client_->set_read_timeout(10);
}

Running::~Running() {
  server_->stop();
}

httplib::Result Running::service(const std::string& action, const std::string& query) {
  return client_->Get(("/srws/MAC?action=" + action + query).c_str());
}

// The control endpoint's bearer token goes with every /control/ request.
httplib::Headers Running::headersFor(const std::string& path) const {
  if (path.compare(0, 9, "/control/") != 0) return {};
  return {{"Authorization", "Bearer " + server_->controlToken()}};
}

httplib::Result Running::put(const std::string& path, const std::string& body, bool withAuth) {
  httplib::Headers headers = headersFor(path);
  if (withAuth && headers.empty()) {
    headers.emplace("Authorization", "Basic c2VudHJlbDpzZW50cmVs");  // sentrel:sentrel
  }
  return client_->Put(path.c_str(), headers, body, "application/json");
}

httplib::Result Running::get(const std::string& path) {
  return client_->Get(path.c_str(), headersFor(path));
}

httplib::Result Running::remove(const std::string& path) {
  return client_->Delete(path.c_str(), headersFor(path));
}

void Running::control(const std::string& path, const std::string& json) {
  const auto res = client_->Put(path.c_str(), headersFor(path), json, "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
}

void Device::readSync(const Reply& reply, const std::string& dataKey) {
  if (!reply.get("id").empty()) id = reply.get("id");
  if (!reply.get("K0").empty()) k0 = aesEcbHex(dataKey, reply.get("K0"), false).substr(0, 32);
  if (!reply.get("K1").empty()) k1 = aesEcbHex(dataKey, reply.get("K1"), false).substr(0, 32);
  if (!reply.get("dK1").empty()) k1 = sha256Hex(k1 + ";" + reply.get("dK1")).substr(0, 32);
  if (!reply.get("H").empty()) h = aesEcbHex(dataKey, reply.get("H"), false).substr(0, 32);
  if (!reply.get("s_n").empty()) {
    lastSync = std::atoi(reply.get("Tsync").c_str());
    services.clear();
    for (int i = 0; i < std::atoi(reply.get("s_n").c_str()); ++i) {
      services.push_back(std::atoi(reply.get("s_id", size_t(i)).c_str()));
    }
  }
  if (!reply.get("m_n").empty()) {
    acks.clear();
    for (int i = 0; i < std::atoi(reply.get("m_n").c_str()); ++i) {
      if (reply.get("m_ack", size_t(i)) == "2") {
        acks.push_back(std::atoi(reply.get("m_id", size_t(i)).c_str()));
      }
    }
  }
}

namespace {

std::string common(const Device& d, const std::string& mode, bool withVersion) {
  std::string q =
      "&mode=" + mode + "&id=" + urlEncode(d.id) + "&macid=&lastsync=" + std::to_string(d.lastSync);
  if (withVersion) q += "&version=" + urlEncode("9.1/0.2.7");
  return q;
}

std::string proofs(const Device& d, const std::string& proofPin) {
  const std::string s = d.challenge + ";" + d.k0 + ";";
  return "&R0=" + sha256Hex(s + d.identity()) + "&R1=" + sha256Hex(s + d.k1) +
         "&R2=" + sha256Hex(s + proofPin);
}

std::string ackList(const Device& d) {
  std::string q = "&ack=";
  for (const int32_t id : d.acks) q += std::to_string(id) + ":";
  return q;
}

Reply send(Running& server, const std::string& action, const std::string& query) {
  const auto res = server.service(action, query);
  if (!res) throw std::runtime_error("no reply");
  return Reply(res->body);
}

// The secrets follow-up a finalize reply asks for; fills device.secrets.
Reply secretsFollowUp(Running& server, Device& d, const Reply& finalize, const std::string& pin) {
  d.challenge = finalize.get("challenge");
  const int n = std::atoi(finalize.get("ms_n").c_str());
  std::string q = common(d, "ms", false) + proofs(d, pin) + "&ms_n=" + std::to_string(n);
  std::map<int32_t, std::string> made;
  for (int i = 0; i < n; ++i) {
    Bytes secret(16);
    RAND_bytes(secret.data(), 16);
    const int32_t id = std::atoi(finalize.get("ms_id", size_t(i)).c_str());
    const std::string key = rsaRecoverHex(finalize.get("ms_key", size_t(i)), d.kfact);
    q += "&ms_id" + std::to_string(i) + "=" + std::to_string(id) + "&ms_val" + std::to_string(i) +
         "=" + rsaEncryptHex(secret, key);
    made[id] = hex(secret);
  }
  Reply reply = send(server, "ActionFinalize", q);
  if (reply.err() == "OK") {
    for (const auto& [id, secret] : made) d.secrets[id] = secret;
  }
  return reply;
}

}  // namespace

std::string jsonMember(const std::string& body, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t start = body.find(key);
  if (start == std::string::npos) return "<absent>";
  const size_t end = body.find('"', start + key.size());
  return body.substr(start + key.size(), end - start - key.size());
}

Enrolment enrol(Running& server) {
  const auto res =
      server.put(devserver::kMassEnrolmentPath, R"({"rrdi_code":"R1","secret_code":"s3cr3t"})");
  if (!res || res->status != 200) throw std::runtime_error("enrolment refused");
  return Enrolment{jsonMember(res->body, "enrolment_code"), jsonMember(res->body, "login_otp")};
}

Reply activateSetup(Running& server, Device& d, const std::string& code) {
  Reply reply =
      send(server, "ActionSetup", common(d, "activate", true) + "&code=" + urlEncode(code));
  if (reply.err() == "OK") {
    d.challenge = reply.get("challenge");
    d.kfact = reply.get("Kfact");
    d.ksr = rsaRecoverHex(reply.get("Ksr"), d.kfact);
  }
  return reply;
}

Reply activateFinalize(Running& server, Device& d, const std::string& code, Reply* followUp) {
  Bytes random(16);
  RAND_bytes(random.data(), 16);
  d.random = hex(random);
  const std::string key = d.pinKey(d.pin);
  const std::string query = common(d, "activate", true) + "&lang=fr" + proofs(d, "") + ackList(d) +
                            "&code=" + urlEncode(code) + "&serial=" + urlEncode(d.identity()) +
                            "&Kma=" + rsaEncryptHex(unhex(key), d.ksr) +
                            "&pin=" + rsaEncryptHex(Bytes(d.pin.begin(), d.pin.end()), d.ksr) +
                            "&name=" + urlEncode(d.name);
  Reply reply = send(server, "ActionFinalize", query);
  if (reply.err() != "OK") return reply;
  d.readSync(reply, key);
  if (std::atoi(reply.get("ms_n").c_str()) != 0) {
    const Reply next = secretsFollowUp(server, d, reply, d.pin);
    if (followUp != nullptr) *followUp = next;
  }
  return reply;
}

Reply otpSetup(Running& server, Device& d, int32_t sid) {
  Reply reply = send(server, "ActionSetup", common(d, "otp", true) + "&sid=" + std::to_string(sid));
  if (reply.err() == "OK") d.challenge = reply.get("challenge");
  return reply;
}

Reply otpFinalize(Running& server, Device& d, int32_t sid, const std::string& pin,
                  std::string* otpValue, Reply* followUp) {
  const std::string query = common(d, "otp", true) + "&lang=fr" + proofs(d, pin) + ackList(d) +
                            "&sid=" + std::to_string(sid);
  Reply reply = send(server, "ActionFinalize", query);
  if (reply.err() != "OK") return reply;
  d.readSync(reply, d.pinKey(pin));
  if (std::atoi(reply.get("ms_n").c_str()) != 0) {
    const Reply next = secretsFollowUp(server, d, reply, pin);
    if (followUp != nullptr) *followUp = next;
  }
  const int32_t defi = std::atoi(reply.get("defi").c_str());
  std::string secret = d.secrets.count(sid) != 0 ? d.secrets[sid] : "";
  // With defi <= 0 the device uses its stored text: the secret encrypted under the PIN key.
  if (defi <= 0 && !secret.empty()) secret = aesEcbHex(d.pinKey(pin), secret, true);
  if (otpValue != nullptr) *otpValue = otp(d.k1, defi, secret, reply.get("format"));
  return reply;
}

Device activatedDevice(Running& server, Enrolment* enrolment) {
  const Enrolment e = enrol(server);
  if (enrolment != nullptr) *enrolment = e;
  Device d;
  Reply followUp("");
  if (activateSetup(server, d, e.code).err() != "OK" ||
      activateFinalize(server, d, e.code, &followUp).err() != "OK" || followUp.err() != "OK") {
    throw std::runtime_error("activation failed");
  }
  return d;
}

}  // namespace devtest
