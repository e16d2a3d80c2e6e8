#pragma once

// The loopback test sites of a test program, started once for the whole
// program (a GoogleTest environment): one plain-HTTP site and one HTTPS site
// whose certificate is made at start-up. Programs that use them compile
// tests/support/TestSites.cpp. Linked with the control library, they are
// instead the sites of the `minaseru-testsite --control` process that the
// CTest fixture "testsite" started, found through the ports file named by
// the environment variable MINASERU_TESTSITE_PORTS.

#include <string>

#include "testsite/TestSite.h"

TTestSite& HttpSite();
TTestSite& HttpsSite();
// The HTTPS site's certificate, the CA file a client must trust.
const std::string& HttpsCertificateFile();
// An HTTPS site (the download handlers) whose certificate nobody trusts:
// "127.0.0.1:<port>".
std::string UntrustedHttpsHostPort();
// A port on 127.0.0.1 where nothing listens.
int ClosedPort();
