/*
 * Relays each loopback connection to a target port, adding delay both ways. The constructor
 * listens and starts Serve on its own thread. Serve accepts connections, counts them and starts
 * one Relay thread for each; the destructor joins them all. Each Relay connects to the target and
 * keeps two TDirection queues, stamping every chunk it reads with a due time and sending it once
 * that time comes. Setting stopping_ ends every loop, so the destructor sets it before it joins.
 */
#include "testsite/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 here lets bind pick a free port.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Bytes on their way in one direction, each piece due at a time.
struct TDirection {
  int from = -1;
  int to = -1;
  struct TPiece {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
  };
  std::deque<TPiece> inFlight;
  // readClosed stops polling and reading that side; done means the close was passed on or a send
  // failed.
  bool readClosed = false;
  bool done = false;
};

}  // namespace

TDelayProxy::TDelayProxy(int targetPort, std::chrono::milliseconds roundTrip, int port)
    : targetPort_(targetPort), roundTrip_(roundTrip) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address = Loopback(port);
  socklen_t length = sizeof(address);
  // getsockname reads back the port bind chose, so a requested port of 0 becomes a real one.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("delay proxy: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TDelayProxy::~TDelayProxy() {
  stopping_ = true;
  thread_.join();
  for (std::thread& relay : relays_) relay.join();
  ::close(listener_);
}

void TDelayProxy::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 20 ms timeout lets the loop see stopping_ even when no client arrives.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    ++accepted_;
    const Clock::time_point acceptedAt = Clock::now();
    std::lock_guard lock(mutex_);
    relays_.emplace_back([this, client, acceptedAt] { Relay(client, acceptedAt); });
  }
}

void TDelayProxy::Relay(int client, Clock::time_point acceptedAt) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in target = Loopback(targetPort_);
  if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
    if (server >= 0) ::close(server);
    ::close(client);
    return;
  }
  const int on = 1;
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));

  // For example, a round trip of 100 ms gives 50 ms each way.
  const auto oneWay = roundTrip_ / 2;
  // What the client sends first reaches the server once the handshake of a
  // real link would have completed.
  const Clock::time_point open = acceptedAt + roundTrip_;
  TDirection up;
  up.from = client;
  up.to = server;
  TDirection down;
  down.from = server;
  down.to = client;
  char buffer[65536];
  while (!stopping_ && !(up.done && down.done)) {
    // Wake after at most 20 ms, or sooner if a queued piece falls due first.
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(20);
    for (const TDirection* d : {&up, &down}) {
      if (!d->inFlight.empty()) next = std::min(next, d->inFlight.front().due);
    }
    // A closed side asks for no events, so poll ignores it.
    pollfd fds[2] = {{client, static_cast<short>(up.readClosed ? 0 : POLLIN), 0},
                     {server, static_cast<short>(down.readClosed ? 0 : POLLIN), 0}};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    ::poll(fds, 2, static_cast<int>(std::max<long long>(0, wait)));
    for (TDirection* d : {&up, &down}) {
      const pollfd& fd = d == &up ? fds[0] : fds[1];
      if (!d->readClosed && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::recv(d->from, buffer, sizeof(buffer), 0);
        Clock::time_point due = Clock::now() + oneWay;
        // Early client bytes wait for the simulated handshake. With a round trip of 100 ms, bytes
        // sent 10 ms after accept are due at max(60, 150) = 150 ms; bytes sent at 200 ms are due
        // at 250 ms.
        if (d == &up) due = std::max(due, open + oneWay);
        if (n > 0) {
          d->inFlight.push_back({due, std::string(buffer, static_cast<std::size_t>(n))});
        } else {
          // A recv result of 0 or an error both end reading. The empty piece marks the close, so
          // shutdown happens only after every earlier byte has been sent.
          d->readClosed = true;
          d->inFlight.push_back({due, std::string()});
        }
      }
      // Pieces leave in the order they were read, because due times never decrease within a
      // direction.
      while (!d->inFlight.empty() && d->inFlight.front().due <= Clock::now()) {
        const std::string bytes = std::move(d->inFlight.front().bytes);
        d->inFlight.pop_front();
        if (bytes.empty()) {
          ::shutdown(d->to, SHUT_WR);
          d->done = true;
        } else if (::send(d->to, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
          d->done = true;
          d->readClosed = true;
          d->inFlight.clear();
        }
      }
    }
  }
  ::close(server);
  ::close(client);
}
