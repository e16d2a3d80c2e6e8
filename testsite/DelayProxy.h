#pragma once

// A TCP relay on 127.0.0.1 that makes a loopback site look far away: every
// byte reaches the other end half a round trip after it was sent, and a new
// connection carries nothing before one round trip has passed (the TCP
// handshake of a real link). TLS and HTTP pass through untouched.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

class TDelayProxy {
 public:
  // Relays connections to 127.0.0.1:targetPort; listens on port (0: any
  // free port) at once.
  TDelayProxy(int targetPort, std::chrono::milliseconds roundTrip, int port = 0);
  ~TDelayProxy();
  TDelayProxy(const TDelayProxy&) = delete;
  TDelayProxy& operator=(const TDelayProxy&) = delete;

  int Port() const { return port_; }
  // How many connections it has accepted.
  int Accepted() const { return accepted_; }

 private:
  void Serve();
  void Relay(int client, std::chrono::steady_clock::time_point acceptedAt);

  int targetPort_;
  std::chrono::milliseconds roundTrip_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> relays_;
};
