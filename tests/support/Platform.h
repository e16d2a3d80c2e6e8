#pragma once

// What differs for the tests between the two systems.

#include <string>

#include "tests/support/TestSites.h"

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// Windows downloads through WinINet, which keeps connections and cookies for
// the whole process (not for a job's session) and trusts what the system's
// certificate store trusts (the tests put the test certificate there).
inline constexpr bool kWinInet = kWindows;

// The db/site.ini line that makes a job trust the HTTPS test site: CaFile
// on Linux; nothing on Windows, where the system's store decides.
inline std::string TrustTestCertificateLine() {
  return kWinInet ? std::string() : "\nCaFile=" + HttpsCertificateFile();
}
