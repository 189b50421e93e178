#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonavi::test {

// One request as the server received it.
struct SeenRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::multimap<std::string, std::string> params;   // query string, decoded
  std::string body;
  struct Part {
    std::string filename;
    std::string content;
  };
  std::map<std::string, Part> parts;  // multipart form fields by name
  bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const;
  std::string param(const std::string& name) const;
};

// What the server answers.
struct Answer {
  Answer(int status = 200, std::string body = {}, std::string contentType = "application/json", int delayMs = 0)
      : status(status), body(std::move(body)), contentType(std::move(contentType)), delayMs(delayMs) {}
  int status;
  std::string body;
  std::string contentType;
  int delayMs;           // waits before answering
  std::string location;  // a "Location" header when not empty
};

// A small HTTP (or HTTPS with a self-signed certificate made at start) server
// on 127.0.0.1 answering each path from a script; it records every request.
class ScriptedServer {
 public:
  using Script = std::function<Answer(const SeenRequest&)>;
  enum class Transport { http, https };

  explicit ScriptedServer(Transport transport = Transport::http);
  ~ScriptedServer();

  // The answer for a method and path; set before or while the server runs.
  void on(const std::string& method, const std::string& path, Script script);
  void on(const std::string& method, const std::string& path, Answer answer);
  QString url() const;
  std::vector<SeenRequest> requests() const;
  int count(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// A socket on 127.0.0.1 that accepts connections (the kernel completes them)
// and never reads or answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  QString url(const char* scheme = "http") const;

 private:
  int _fd = -1;
  int _port = 0;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

}  // namespace sonavi::test
