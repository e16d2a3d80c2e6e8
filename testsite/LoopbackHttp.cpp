#include "testsite/LoopbackHttp.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

#ifdef _WIN32
using TSocket = SOCKET;
constexpr TSocket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
void CloseSocket(TSocket s) { ::closesocket(s); }

// Winsock wants one start per process before its first socket.
void StartSockets() {
  // The static local runs the lambda only on the first call and keeps its result, so a failed
  // start throws again on every later call.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("loopback: Winsock did not start");
}
#else
using TSocket = int;
constexpr TSocket kNoSocket = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed connection is an error, not a signal
void CloseSocket(TSocket s) { ::close(s); }
void StartSockets() {}
#endif

// The value of the Content-Length header in head, or -1 without one.
long long ContentLength(const std::string& head) {
  static const std::string kName = "content-length:";
  // The search begins at the first "\r\n", which skips the status line. Only the first 15
  // characters of each line are lowercased and compared. For example, "\r\nContent-Length: 42"
  // gives "content-length:", and atoll(" 42") yields 42 because atoll skips leading blanks.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    std::string line = head.substr(at + 2, kName.size());
    std::transform(line.begin(), line.end(), line.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
    if (line == kName) return std::atoll(head.c_str() + at + 2 + kName.size());
  }
  return -1;
}

// Closes the socket however the exchange ends.
struct TSocketCloser {
  TSocket s;
  ~TSocketCloser() { CloseSocket(s); }
};

}  // namespace

TLoopbackReply LoopbackExchange(int port, const std::string& request) {
  StartSockets();
  const TSocket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) throw std::runtime_error("loopback: no socket");
  // The closer is made as soon as socket() succeeds, so every throw below still closes the socket.
  const TSocketCloser closer{s};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    throw std::runtime_error("loopback: nothing answers on 127.0.0.1:" + std::to_string(port));
  }
  TLoopbackReply reply;
  sockaddr_in local{};
  socklen_t localSize = sizeof(local);
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &localSize) == 0) reply.LocalPort = ntohs(local.sin_port);

  for (std::size_t sent = 0; sent < request.size();) {
    // Each send is capped at 1 MiB so that the length passed fits the int cast.
    const int chunk = static_cast<int>(std::min<std::size_t>(request.size() - sent, 1 << 20));
    const auto n = ::send(s, request.data() + sent, chunk, kSendFlags);
    if (n <= 0) throw std::runtime_error("loopback: the request could not be sent");
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[16384];
  for (;;) {
    const auto n = ::recv(s, buffer, static_cast<int>(sizeof(buffer)), 0);
    if (n < 0) throw std::runtime_error("loopback: the answer broke off");
    // A return of 0 means the server closed, and that is the only normal exit, so a server that
    // keeps the connection open leaves this loop waiting.
    if (n == 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }

  const std::size_t headEnd = answer.find("\r\n\r\n");
  // At least 12 bytes guarantee a status code at offset 9, just after "HTTP/1.x ". For example,
  // "HTTP/1.1 200 OK" gives atoi("200 OK") = 200.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12 || headEnd == std::string::npos) {
    throw std::runtime_error("loopback: no HTTP answer from 127.0.0.1:" + std::to_string(port));
  }
  reply.Status = std::atoi(answer.c_str() + 9);
  reply.Head = answer.substr(0, headEnd + 2);
  reply.Body = answer.substr(headEnd + 4);
  const long long announced = ContentLength(reply.Head);
  // A head without Content-Length (-1) skips this check.
  if (announced >= 0 && static_cast<unsigned long long>(announced) != reply.Body.size()) {
    throw std::runtime_error("loopback: the answer from 127.0.0.1:" + std::to_string(port) + " broke off");
  }
  return reply;
}
