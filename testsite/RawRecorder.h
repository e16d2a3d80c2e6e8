#pragma once

// A bare TCP listener on 127.0.0.1 that records the head of each request it
// receives and answers "502 Bad Gateway". Tests use it as a proxy that must
// (or must not) be asked.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TRawRecorder {
 public:
  TRawRecorder();  // listens on a free port at once
  ~TRawRecorder();
  TRawRecorder(const TRawRecorder&) = delete;
  TRawRecorder& operator=(const TRawRecorder&) = delete;

  int Port() const { return port_; }
  // The request heads received so far (request line and headers).
  std::vector<std::string> Heads() const;

 private:
  void Serve();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
};
