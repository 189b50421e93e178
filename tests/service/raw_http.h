// Raw bytes to the service on a fresh connection, for requests a client library would not send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace sonavi::service::test {

// Connects a new TCP socket to the port on loopback; false when the connection failed.
inline bool connectToLoopback(int fd, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// One connection kept open: requests go out one at a time and each answer is read whole.
class RawConnection {
 public:
  explicit RawConnection(int port) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval wait{10, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    _open = connectToLoopback(_fd, port);
  }
  ~RawConnection() { ::close(_fd); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool send(const std::string& bytes) {
    return _open && ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // The next answer, headers and the body its Content-Length announces; empty when the connection
  // ends (or nothing comes for ten seconds) first.
  std::string answer() {
    std::size_t end;
    while ((end = _buffer.find("\r\n\r\n")) == std::string::npos)
      if (!_fill()) return {};
    std::size_t length = 0;
    const std::string head = _buffer.substr(0, end);
    if (const auto at = head.find("Content-Length: "); at != std::string::npos)
      length = std::stoul(head.substr(at + 16));
    while (_buffer.size() < end + 4 + length)
      if (!_fill()) return {};
    std::string out = _buffer.substr(0, end + 4 + length);
    _buffer.erase(0, out.size());
    return out;
  }

 private:
  bool _fill() {
    char chunk[4096];
    const ssize_t n = _open ? ::recv(_fd, chunk, sizeof chunk, 0) : -1;
    if (n <= 0) return false;
    _buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int _fd;
  bool _open = false;
  std::string _buffer;
};

}  // namespace sonavi::service::test
