#include "http/service_server.h"

#include <malloc.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <thread>

#include "http/api_error.h"
#include "http/client_address.h"
#include "http/json_fields.h"
#include "common/log_text.h"
#include "common/time_text.h"
#include "common/utf8_text.h"

namespace sonavi::service {

namespace {

// JSON requests are small (a push carries at most a few hundred records); only uploads are large.
constexpr std::size_t maxJsonBytes = 4 * 1024 * 1024;
// An upload's form around its file: the other fields and the part headers.
constexpr std::size_t maxFormOverheadBytes = 64 * 1024;

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // New text is checked to be UTF-8 where it comes in; text kept by an older version that is not
  // gets replacement characters instead of failing every answer that carries it.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& userText,
               const std::string& detail) {
  Json body;
  body["code"] = code;
  body["error"] = userText;
  body["message"] = detail;
  sendJson(res, status, body);
}

// Answers of the HTTP layer itself (no route, body too large, bad framing) get a JSON body too.
void fillStatusOnlyError(httplib::Response& res) {
  switch (res.status) {
    case 404: sendError(res, 404, "NOT_FOUND", "请求的资源不存在", "no such route"); break;
    case 413: sendError(res, 413, "PAYLOAD_TOO_LARGE", "请求内容过大", "the request body is too large"); break;
    case 400: sendError(res, 400, "BAD_REQUEST", "请求参数错误", "malformed request"); break;
    default:
      sendError(res, res.status, "ERROR", res.status >= 500 ? "服务器暂时不可用，请稍后再试" : "请求失败，请重试",
                "HTTP " + std::to_string(res.status));
  }
}

void sendTooLarge(httplib::Response& res) {
  sendError(res, 413, "PAYLOAD_TOO_LARGE", "请求内容过大", "the request body is too large");
}

// The body size a request announces; chunked bodies announce none.
std::size_t announcedLength(const httplib::Request& req) {
  const std::string text = req.get_header_value("Content-Length");
  std::size_t length = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (ec == std::errc::result_out_of_range) return SIZE_MAX;
  return ec == std::errc() && end == text.data() + text.size() ? length : 0;
}

// Routes that answer with the bytes of a file rather than JSON.
bool isFileRoute(const std::string& path) { return path == "/api/download" || path == "/api/ecdict/tts"; }

}  // namespace

namespace {

ConnectionLimits limitsOf(const ServiceConfig& config) {
  ConnectionLimits limits;
  limits.headDeadline = std::chrono::seconds(config.headTimeoutSeconds);
  limits.idleTimeout = std::chrono::seconds(config.readTimeoutSeconds);
  limits.perAddress = config.connectionsPerAddress;
  limits.exemptAddress = config.trustedProxy;
  return limits;
}

}  // namespace

ServiceServer::ServiceServer(ServiceParts parts) : _parts(parts), _server(limitsOf(parts.config)) {
  // No body larger than the largest upload is ever held: the server reads a larger one only to
  // throw it away, and answers 413.
  _server.set_payload_max_length(_bodyLimit("/api/upload"));
  // A client that waits for "100 Continue" is refused by the size it announces, before it sends.
  _server.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (announcedLength(req) <= _bodyLimit(req.path)) return 100;
    sendTooLarge(res);
    // This answer is written without its length, and the body it refuses may still come.
    res.set_header("Content-Length", std::to_string(res.body.size()));
    res.set_header("Connection", "close");
    return 413;
  });
  // An answer goes out as headers and body in two writes; with Nagle's algorithm the body waits
  // for the client's delayed ACK of the headers, about 40 ms on every kept-alive request.
  _server.set_tcp_nodelay(true);
  // The desktop client keeps one connection for a whole sync; reconnecting every few requests
  // costs a handshake each time.
  _server.set_keep_alive_max_count(1000);
  // Enough workers that a few hundred idle or slow connections leave room for real calls; such
  // connections are let go within seconds (see GuardedServer).
  const int workers = _parts.config.workers;
  _server.setWorkers(workers);
  _server.set_read_timeout(_parts.config.readTimeoutSeconds);
  _server.set_write_timeout(30);
  _server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        // Route answers carry their own body; an injected fault is answered exactly as it was set.
        if (!res.body.empty() || res.has_header("X-Injected-Fault"))
          return httplib::Server::HandlerResponse::Unhandled;
        fillStatusOnlyError(res);
        return httplib::Server::HandlerResponse::Handled;
      }));
  _server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::cerr << "[Server] " << escapedForLog(req.method) << " " << escapedForLog(req.path)
              << " failed: " << escapedForLog(what) << std::endl;
    sendError(res, 500, "INTERNAL_ERROR", "服务器暂时不可用，请稍后再试", "internal error");
  });
  // Every answer tells the service's time: clients stamp their changes in it, whatever their own
  // clocks say, so that changes from every device order as they happened.
  _server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Service-Time", std::to_string(nowMs()));
  });
  _server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!req.ranges.empty()) {
      // The server cuts an answer into the ranges asked for, one part per range, overlapping or
      // not. A file is served in one range at most; a JSON answer is always whole. The request is
      // the server's own object, handed over as const only.
      auto& ranges = const_cast<httplib::Request&>(req).ranges;
      if (!isFileRoute(req.path)) {
        ranges.clear();
      } else if (ranges.size() > 1) {
        ranges.clear();
        sendError(res, 416, "RANGE_NOT_SATISFIABLE", "请求参数错误", "at most one range is served");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (!_parts.config.testRoutes() || req.path.rfind("/__test/", 0) == 0)
      return httplib::Server::HandlerResponse::Unhandled;
    if (auto fault = _parts.faults.take(req.method, req.path)) {
      if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
      if (fault->status) {
        res.status = *fault->status;
        res.set_header("X-Injected-Fault", "1");
        if (!fault->body.empty()) res.set_content(fault->body, fault->contentType);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (_parts.config.dev) {
    // One line per call: method, path (without the query, which may name objects) and status; the
    // client's text with its control characters escaped.
    _server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::cerr << "[Server] " << escapedForLog(req.method) << " " << escapedForLog(req.path) << " " << res.status
                << std::endl;
    });
  }
  _registerAccountRoutes();
  _registerObjectRoutes();
  _registerRecognitionRoutes();
  _registerDictionaryRoutes();
  _registerSyncRoutes();
  _registerPointsRoutes();
  _registerShadowingRoutes();
  if (_parts.config.testRoutes()) _registerTestRoutes();
}

int ServiceServer::bind() {
  const int port = _parts.config.port == 0 ? _server.bind_to_any_port(_parts.config.host)
                   : _server.bind_to_port(_parts.config.host, _parts.config.port) ? _parts.config.port
                                                                                   : -1;
  // The library listens with room for 5 connections waiting to be accepted; a burst of clients
  // beyond that would see their connections dropped and tried again seconds later.
  if (port > 0 && !_server.setBacklog(SOMAXCONN))
    std::cerr << "[Service] could not enlarge the queue of waiting connections" << std::endl;
  return port;
}

void ServiceServer::run() { _server.listen_after_bind(); }

void ServiceServer::stop() { _server.stop(); }

std::size_t ServiceServer::_bodyLimit(const std::string& path) const {
  return path == "/api/upload" ? static_cast<std::size_t>(_parts.config.maxUploadBytes) + maxFormOverheadBytes
                               : maxJsonBytes;
}

void ServiceServer::_route(const std::string& method, const std::string& pattern, Handler handler) {
  auto wrapped = [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    try {
      if (req.path != "/api/upload" && req.body.size() > maxJsonBytes)
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "请求内容过大", "the request body is too large");
      handler(req, res);
    } catch (const ApiError& e) {
      sendError(res, e.status(), e.code(), e.userText(), e.what());
    } catch (const nlohmann::json::exception& e) {
      sendError(res, 400, "BAD_REQUEST", "请求参数错误", e.what());
    } catch (const std::exception& e) {
      std::cerr << "[Server] " << escapedForLog(req.method) << " " << escapedForLog(req.path)
                << " failed: " << escapedForLog(e.what()) << std::endl;
      sendError(res, 500, "INTERNAL_ERROR", "服务器暂时不可用，请稍后再试", "internal error");
    }
  };
  if (method == "POST" && pattern != "/api/upload") {
    // A JSON body is read here, by the handler, so that one larger than a JSON request may be is
    // never kept: it is read to its end (or the connection would stay out of step) and dropped.
    _server.Post(pattern, [wrapped](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& read) {
      std::string body;
      bool tooLarge = announcedLength(req) > maxJsonBytes;
      // A form is no JSON: its parts are dropped and the route refuses the empty body.
      const bool whole = req.is_multipart_form_data()
          ? read([](const httplib::MultipartFormData&) { return true; }, [](const char*, std::size_t) { return true; })
          : read([&](const char* data, std::size_t length) {
        if (!tooLarge && body.size() + length > maxJsonBytes) tooLarge = true;
        if (tooLarge) body.clear();
        else body.append(data, length);
        return true;
      });
      if (!whole) return;  // the server answers a broken or oversized body itself
      if (tooLarge) return sendTooLarge(res);
      const bool large = body.size() > 1024 * 1024;
      {
        httplib::Request withBody = req;
        withBody.body = std::move(body);
        wrapped(withBody, res);
      }
      // The arenas of the server's threads keep what a large body cost; it goes back at once.
      if (large) malloc_trim(0);
    });
  }
  if (method == "POST" && pattern == "/api/upload") {
    // An upload is read part by part, and only once its login is known: a caller without one is
    // answered before a byte of the body is read, and a body past the limit is dropped as it
    // comes, so no upload costs more memory than the largest object (a chunked body announces no
    // length the 100-continue check could refuse). Either way the connection then closes, since
    // the rest of the body is never read.
    _server.Post(pattern, [this, pattern, wrapped](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& read) {
      const auto refuse = [&res](const ApiError& error) {
        res.set_header("Connection", "close");
        sendError(res, error.status(), error.code(), error.userText(), error.what());
      };
      try {
        _session(req);
      } catch (const ApiError& e) {
        return refuse(e);
      } catch (const std::exception&) {
        return wrapped(req, res);  // the same failure again, answered and logged as every route's
      }
      if (!req.is_multipart_form_data())
        return refuse(ApiError::badRequest("a multipart form with a \"file\" part is required"));
      const std::size_t limit = _bodyLimit(pattern);
      httplib::Request withParts = req;
      std::string* into = nullptr;
      std::size_t received = 0;
      const bool whole = read(
          [&](const httplib::MultipartFormData& part) {
            into = &withParts.files.emplace(part.name, part)->second.content;
            return true;
          },
          [&](const char* data, std::size_t length) {
            received += length;
            if (received > limit || !into) return false;
            into->append(data, length);
            return true;
          });
      if (received > limit || (!whole && announcedLength(req) > limit)) {
        res.set_header("Connection", "close");
        return sendTooLarge(res);
      }
      if (!whole) return refuse(ApiError::badRequest("the multipart form is broken"));
      wrapped(withParts, res);
    });
    return;
  }
  if (method == "GET") _server.Get(pattern, wrapped);
  else if (method == "POST") _server.Post(pattern, wrapped);
  else if (method == "DELETE") _server.Delete(pattern, wrapped);
}

Session ServiceServer::_session(const httplib::Request& req) {
  return _parts.accounts.authenticate(req.get_header_value("Authorization"));
}

void ServiceServer::_registerAccountRoutes() {
  _route("POST", "/api/auth/send-code", [this](const httplib::Request& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    _parts.accounts.sendCode(requireText(body, "email"), clientAddress(req, _parts.config.trustedProxy));
    Json out;
    out["success"] = true;
    sendJson(res, 200, out);
  });
  _route("POST", "/api/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    LoginRequest login{requireText(body, "email"), requireText(body, "code"), optionalText(body, "deviceName"),
                       optionalText(body, "deviceId"), optionalText(body, "fingerprint"),
                       clientAddress(req, _parts.config.trustedProxy)};
    sendJson(res, 200, _parts.accounts.login(login));
  });
  _route("GET", "/api/user/profile", [this](const httplib::Request& req, httplib::Response& res) {
    sendJson(res, 200, _parts.accounts.profile(_session(req)));
  });
  _route("GET", "/api/user/devices", [this](const httplib::Request& req, httplib::Response& res) {
    sendJson(res, 200, _parts.accounts.devices(_session(req)));
  });
  _route("DELETE", R"(/api/user/devices/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    _parts.accounts.revokeDevice(_session(req), req.matches[1]);
    Json out;
    out["success"] = true;
    sendJson(res, 200, out);
  });
}

void ServiceServer::_registerObjectRoutes() {
  _route("POST", "/api/upload", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    if (!req.is_multipart_form_data() || !req.has_file("file"))
      throw ApiError::badRequest("a multipart form with a \"file\" part is required");
    const auto file = req.get_file_value("file");
    std::string fileName = req.has_file("filename") ? req.get_file_value("filename").content : file.filename;
    if (fileName.empty()) fileName = "audio";
    // The name comes back in file information and points notes, which are JSON: UTF-8 only.
    if (!isValidUtf8(fileName) || fileName.find('\0') != std::string::npos) throw ApiError::invalidFileName();
    const std::string folderId = req.has_file("folderId") ? req.get_file_value("folderId").content : "";
    if (!isValidUtf8(folderId) || folderId.find('\0') != std::string::npos)
      throw ApiError::badRequest("\"folderId\" must be UTF-8 text without the zero character");
    const bool enableAsr = req.has_file("enableAsr") && req.get_file_value("enableAsr").content == "true";
    const std::string key = _parts.objects.put(session.accountId, fileName, folderId, file.content);
    Json out;
    out["objectKey"] = key;
    if (enableAsr) {
      // Recognition started with the upload: when it is refused, the upload is undone too.
      try {
        out["taskId"] = _parts.recognition.trigger(session.accountId, key)["taskId"];
      } catch (...) {
        _parts.objects.remove(session.accountId, key);
        throw;
      }
    }
    sendJson(res, 200, out);
  });
  _route("GET", "/api/download", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    const StoredObject object = _parts.objects.get(session.accountId, requireParam(req, "objectKey"));
    auto in = std::make_shared<std::ifstream>(object.path, std::ios::binary);
    if (!*in) throw std::runtime_error("the stored bytes of an object are missing");
    // No status set here: the server answers 206 with the range's bytes when one is asked for
    // (a 200 would tell the client it had the whole object), else 200.
    // Read as it is sent, and only the part a range asks for: the server hands the provider the
    // range's offset and length, so "bytes=0-0" of a large object reads one byte, not the object.
    res.set_content_provider(static_cast<std::size_t>(object.size), "application/octet-stream",
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::array<char, 64 * 1024> buffer;
                               in->clear();
                               in->seekg(static_cast<std::streamoff>(offset));
                               while (length > 0) {
                                 const std::size_t want = std::min(length, buffer.size());
                                 in->read(buffer.data(), static_cast<std::streamsize>(want));
                                 const auto got = static_cast<std::size_t>(in->gcount());
                                 // Stored bytes cut short under the answer: end the connection
                                 // rather than send fewer bytes than the length announced.
                                 if (got == 0) return false;
                                 if (!sink.write(buffer.data(), got)) return false;
                                 offset += got;
                                 length -= got;
                               }
                               return true;
                             });
  });
  _route("GET", "/api/file/info", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    sendJson(res, 200, _parts.objects.info(session.accountId, requireParam(req, "objectKey")));
  });
}

void ServiceServer::_registerRecognitionRoutes() {
  _route("POST", "/api/asr-trigger", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    const Json body = parseJsonObject(req.body);
    sendJson(res, 200, _parts.recognition.trigger(session.accountId, requireText(body, "objectKey")));
  });
  _route("GET", "/api/asr-query", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    sendJson(res, 200, _parts.recognition.query(session.accountId, requireParam(req, "taskId")));
  });
}

void ServiceServer::_registerDictionaryRoutes() {
  _route("GET", "/api/ecdict/query", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string word = requireParam(req, "word");
    if (word.empty() || word.size() > 256) throw ApiError::badRequest("\"word\" must be 1 to 256 characters");
    const auto entry = _parts.dictionary.lookup(word);
    if (!entry) throw ApiError(404, "WORD_NOT_FOUND", "词典中没有这个单词", "the word is not in the dictionary");
    sendJson(res, 200, *entry);
  });
  _route("GET", "/api/ecdict/tts", [this](const httplib::Request& req, httplib::Response& res) {
    const auto word = Pronunciation::normalisedWord(requireParam(req, "word"));
    if (!word)
      throw ApiError::badRequest("\"word\" must be letters, spaces, hyphens or apostrophes, at most 64");
    // Only headwords are spoken, so the pronunciations kept are bounded by the dictionary.
    if (!_parts.dictionary.hasHeadword(*word))
      throw ApiError(404, "WORD_NOT_FOUND", "词典中没有这个单词", "the word is not in the dictionary");
    res.status = 200;
    res.set_content(_parts.pronunciation.mp3(*word), "audio/mpeg");
  });
}

void ServiceServer::_registerSyncRoutes() {
  _route("POST", "/api/sync/push", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    const Json body = parseJsonObject(req.body);
    const auto records = body.find("records");
    if (records == body.end()) throw ApiError::badRequest("\"records\" is missing");
    const SyncStore::PushResult result = _parts.sync.push(session.accountId, requireText(body, "table"), *records);
    Json out;
    out["success"] = true;
    out["count"] = result.accepted;
    // Each record not taken, in the form of an error answer plus where it was in the push.
    out["refused"] = Json::array();
    for (const auto& r : result.refused)
      out["refused"].push_back({{"index", r.index}, {"key", r.key}, {"code", r.code}, {"error", r.userText},
                                {"message", r.detail}});
    sendJson(res, 200, out);
  });
  _route("POST", "/api/sync/pull", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    const Json body = parseJsonObject(req.body);
    PullRequest pull;
    pull.deviceId = session.deviceId;
    pull.table = requireText(body, "table");
    if (const auto since = optionalText(body, "lastSyncAt")) {
      pull.lastSyncAtMs = parseIsoTime(*since);
      if (!pull.lastSyncAtMs) throw ApiError::badRequest("\"lastSyncAt\" must be an ISO-8601 time or null");
    }
    pull.offset = optionalInteger(body, "offset").value_or(0);
    pull.limit = optionalInteger(body, "limit").value_or(50);
    if (pull.offset < 0) throw ApiError::badRequest("\"offset\" must not be negative");
    if (pull.limit < 1 || pull.limit > 500) throw ApiError::badRequest("\"limit\" must be from 1 to 500");
    sendJson(res, 200, _parts.sync.pull(session.accountId, pull));
  });
}

void ServiceServer::_registerPointsRoutes() {
  _route("GET", "/api/user/balance", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    Json out;
    out["balance"] = _parts.ledger.balance(session.accountId);
    sendJson(res, 200, out);
  });
  _route("GET", "/api/user/balance/transactions", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    TransactionQuery query;
    query.page = integerParam(req, "page", 1, 1, 1000000);
    query.pageSize = integerParam(req, "pageSize", 20, 1, 100);
    for (auto [key, target] : {std::pair{"startDate", &query.startMs}, std::pair{"endDate", &query.endMs}}) {
      if (const auto text = optionalParam(req, key)) {
        *target = parseIsoTime(*text);
        if (!*target) throw ApiError::badRequest(std::string("\"") + key + "\" must be an ISO-8601 time");
      }
    }
    if (req.has_param("transType")) query.transType = static_cast<int>(integerParam(req, "transType", 0, 1, 5));
    sendJson(res, 200, _parts.ledger.transactions(session.accountId, query));
  });
}

void ServiceServer::_registerShadowingRoutes() {
  // The body is the recording itself, a WAV file (read whole by _route, within a JSON body's limit).
  _route("POST", "/api/shadowing-check", [this](const httplib::Request& req, httplib::Response& res) {
    const Session session = _session(req);
    sendJson(res, 200, _parts.shadowing.check(session.accountId, req.body));
  });
}

void ServiceServer::_checkTestCall(const httplib::Request& req) const {
  const auto refuse = [](const char* why) { return ApiError(403, "FORBIDDEN", "没有权限", why); };
  // Every run with test routes has a token (given, or made at start): a process of this machine
  // that merely reaches the port gets no points and sets no faults.
  const std::string given = req.get_header_value("X-Test-Token");
  const std::string& token = _parts.config.testToken;
  unsigned char differs = given.size() != token.size() || token.empty();
  for (std::size_t i = 0; i < given.size() && i < token.size(); ++i)
    differs |= static_cast<unsigned char>(given[i] ^ token[i]);
  if (differs) throw refuse("a test route needs the service's test token");
  // A web page can make a browser send a form or plain text to any address, but no JSON body.
  if (req.method == "POST" && req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
    throw refuse("a test route takes a JSON body only");
}

void ServiceServer::_registerTestRoutes() {
  _route("POST", "/__test/fault", [this](const httplib::Request& req, httplib::Response& res) {
    _checkTestCall(req);
    const Json body = parseJsonObject(req.body);
    Fault fault;
    fault.path = requireText(body, "path");
    fault.method = optionalText(body, "method").value_or("");
    fault.remaining = static_cast<int>(optionalInteger(body, "count").value_or(1));
    if (const auto status = optionalInteger(body, "status")) {
      if (*status < 100 || *status > 599) throw ApiError::badRequest("\"status\" must be an HTTP status");
      fault.status = static_cast<int>(*status);
    }
    if (const auto it = body.find("body"); it != body.end() && !it->is_null()) {
      if (it->is_string()) {
        fault.body = it->get<std::string>();
        fault.contentType = "text/plain; charset=utf-8";
      } else {
        fault.body = it->dump();
      }
    }
    fault.delayMs = optionalInteger(body, "delayMs").value_or(0);
    if (fault.remaining < 1 || fault.delayMs < 0 || fault.delayMs > 600000)
      throw ApiError::badRequest("\"count\" must be positive and \"delayMs\" from 0 to 600000");
    _parts.faults.add(std::move(fault));
    Json out;
    out["success"] = true;
    sendJson(res, 200, out);
  });
  _route("DELETE", "/__test/fault", [this](const httplib::Request& req, httplib::Response& res) {
    _checkTestCall(req);
    _parts.faults.clear();
    Json out;
    out["success"] = true;
    sendJson(res, 200, out);
  });
  // Adds points to an account as a purchase, for trying the points screens.
  _route("POST", "/__test/grant", [this](const httplib::Request& req, httplib::Response& res) {
    _checkTestCall(req);
    const Json body = parseJsonObject(req.body);
    const Session session = _session(req);
    const auto points = optionalInteger(body, "points");
    if (!points || *points <= 0 || *points > 1000000) throw ApiError::badRequest("\"points\" must be positive");
    Json out;
    out["balance"] = _parts.ledger.apply(session.accountId, *points, TransType::purchase,
                                         optionalText(body, "note").value_or("购买"));
    sendJson(res, 200, out);
  });
}

}  // namespace sonavi::service
