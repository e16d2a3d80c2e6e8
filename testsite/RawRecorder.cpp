#include "testsite/RawRecorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TRawRecorder::TRawRecorder() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then reads back the port actually bound.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("raw recorder: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TRawRecorder::~TRawRecorder() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> TRawRecorder::Heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void TRawRecorder::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 20 ms poll timeout lets the loop notice stopping_ soon after the destructor sets it.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::string head;
    char buffer[1024];
    // Reading stops at the blank line, at 64 KiB, after 2 s of silence, or on close or error.
    // Whatever was read, even nothing, is still recorded.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd reading{client, POLLIN, 0};
      if (::poll(&reading, 1, 2000) <= 0) break;
      const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      heads_.push_back(head);
    }
    static const char kAnswer[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::send(client, kAnswer, sizeof(kAnswer) - 1, MSG_NOSIGNAL);
    ::close(client);
  }
}
