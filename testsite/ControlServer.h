#pragma once

// The control server of `minaseru-testsite --control`: lets a test program
// in another process (a Windows one under Wine) set the pages of two test
// sites, read what they received and convert text as Utf8ToCharset does.
// The operations and their fields are described in ControlProtocol.h.

#include <atomic>
#include <memory>
#include <thread>

#include "testsite/TestSite.h"

class TControlServer {
 public:
  // Controls http and https, which must outlive it; listens on 127.0.0.1 at
  // a free port at once.
  TControlServer(TTestSite& http, TTestSite& https);
  ~TControlServer();
  TControlServer(const TControlServer&) = delete;
  TControlServer& operator=(const TControlServer&) = delete;

  int Port() const { return port_; }
  // True once a client has asked the process to stop.
  bool StopAsked() const { return stopAsked_; }

 private:
  TTestSite& http_;
  TTestSite& https_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopAsked_{false};
};
