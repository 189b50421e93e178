/*
 * Runs real servers on loopback ports for API tests. A ScriptedServer binds a free port in its
 * constructor, listens on its own thread and sends GET, POST and DELETE requests to one handler,
 * which logs the request, looks up a script by method and path and turns the script's Answer into
 * the response. The log and the script table share one mutex, because the test thread uses them
 * while server threads handle requests. SilentServer and closedPort work with bare sockets
 * instead, for a peer that never replies and a port that nobody serves.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace sonavi::test {

// Pass the name in lower case, as handle() stores it. A missing header and an empty one both give
// an empty string; hasHeader() tells them apart.
std::string SeenRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::string SeenRequest::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

namespace {

// A fresh key and a self-signed certificate for 127.0.0.1, valid for a day.
std::pair<X509*, EVP_PKEY*> selfSignedCertificate() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (!key) throw std::runtime_error("key generation failed");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Starts a minute in the past, so a client that compares with a slightly earlier time does not
  // find the certificate "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name and the key signs its own certificate, which makes it
  // self-signed. Signing comes last because the signature covers the fields set before it.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  return {cert, key};
}

}  // namespace

struct ScriptedServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool https = false;
  mutable std::mutex mutex;
  std::vector<SeenRequest> seen;
  std::map<std::pair<std::string, std::string>, Script> scripts;

  void handle(const httplib::Request& req, httplib::Response& res) {
    SeenRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.headers) {
      std::string lower = k;
      // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
      // plain char can hold for bytes above 127.
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers.emplace(lower, v);
    }
    for (const auto& [k, v] : req.params) r.params.emplace(k, v);
    r.body = req.body;
    for (const auto& [k, f] : req.files) r.parts[k] = SeenRequest::Part{f.filename, f.content};
    // The script is copied out under the lock and runs after it is released. A script may
    // therefore call on(), requests() or count() without a deadlock, and a slow one does not hold
    // up other requests.
    Script script;
    {
      std::lock_guard lock(mutex);
      // Logged before the lookup, so requests that end in the 404 below are counted too.
      seen.push_back(r);
      auto it = scripts.find({req.method, req.path});
      if (it != scripts.end()) script = it->second;
    }
    if (!script) {
      res.status = 404;
      res.set_content(R"({"error":"no script"})", "application/json");
      return;
    }
    const Answer a = script(r);
    if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
    res.status = a.status;
    if (!a.location.empty()) res.set_header("Location", a.location);
    if (!a.body.empty()) res.set_content(a.body, a.contentType.c_str());
  }
};

ScriptedServer::ScriptedServer(Transport transport) : _impl(std::make_unique<Impl>()) {
  if (transport == Transport::https) {
    auto [cert, key] = selfSignedCertificate();
    _impl->server = std::make_unique<httplib::SSLServer>(cert, key);
    // The server's TLS context holds its own references, so these calls drop just the ones made
    // here.
    X509_free(cert);
    EVP_PKEY_free(key);
    _impl->https = true;
  } else {
    _impl->server = std::make_unique<httplib::Server>();
  }
  auto handler = [impl = _impl.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  _impl->server->Get(".*", handler);
  _impl->server->Post(".*", handler);
  _impl->server->Delete(".*", handler);
  // One request per connection: no worker waits on an idle connection when the server stops.
  _impl->server->set_keep_alive_max_count(1);
  // Binding happens before the thread starts, so url() has its port once the constructor returns.
  // The loop after the thread start waits for the accept loop, so that the destructor's stop()
  // finds a running server.
  _impl->port = _impl->server->bind_to_any_port("127.0.0.1");
  if (_impl->port <= 0) throw std::runtime_error("cannot bind a test server on 127.0.0.1");
  _impl->thread = std::thread([impl = _impl.get()] { impl->server->listen_after_bind(); });
  while (!_impl->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
  // stop() makes listen_after_bind() return, which lets the join finish. Both must happen before
  // Impl is freed, because the thread and the handlers hold a raw pointer to it.
  _impl->server->stop();
  if (_impl->thread.joinable()) _impl->thread.join();
}

void ScriptedServer::on(const std::string& method, const std::string& path, Script script) {
  std::lock_guard lock(_impl->mutex);
  // A second script for the same method and path replaces the first; a request already being
  // answered keeps its own copy.
  _impl->scripts[{method, path}] = std::move(script);
}

void ScriptedServer::on(const std::string& method, const std::string& path, Answer answer) {
  on(method, path, [answer](const SeenRequest&) { return answer; });
}

QString ScriptedServer::url() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(_impl->https ? "https" : "http").arg(_impl->port);
}

std::vector<SeenRequest> ScriptedServer::requests() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->seen;
}

int ScriptedServer::count(const std::string& path) const {
  std::lock_guard lock(_impl->mutex);
  int n = 0;
  // Counts every method, so a GET and a POST to one path give 2.
  for (const auto& r : _impl->seen) n += r.path == path ? 1 : 0;
  return n;
}

SilentServer::SilentServer() {
  _fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname() below reads back which one it took.
  addr.sin_port = 0;
  if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(_fd, 16) != 0) {
    throw std::runtime_error("cannot open a silent socket on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  _port = ntohs(addr.sin_port);
}

SilentServer::~SilentServer() {
  if (_fd >= 0) ::close(_fd);
}

QString SilentServer::url(const char* scheme) const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(QString::fromLatin1(scheme)).arg(_port);
}

int closedPort() {
  // Bind to a free port and close it again: nothing listens there afterwards.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The port number has to be read before the socket is closed, as the descriptor is the way to
  // ask for it.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace sonavi::test
