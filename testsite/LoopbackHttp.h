#pragma once

// The smallest HTTP client that will do for talking to the test site's
// control server: one request per connection, sent as given, the answer read
// until the server closes. Plain sockets, POSIX or Winsock, so that test
// programs built for Windows can use it as well.

#include <string>

struct TLoopbackReply {
  int Status = 0;
  std::string Head;  // the status line and the headers, each line ending "\r\n"
  std::string Body;
  int LocalPort = 0;  // this end of the connection
};

// Sends request (the bytes of a whole HTTP/1.0 request) to 127.0.0.1:port.
// Throws std::runtime_error when there is no connection or no whole answer.
TLoopbackReply LoopbackExchange(int port, const std::string& request);
