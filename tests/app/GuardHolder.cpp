// Holds the single-instance guard named on the command line until it is
// killed, and says so in the file named after it: a second process for the
// guard's tests.
//   guard_holder NAME READY_FILE

#include <chrono>
#include <fstream>
#include <thread>

#include "app/InstanceGuard.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  TInstanceGuard guard(argv[1]);
  std::ofstream(argv[2]) << (guard.Acquired() ? "held" : "refused");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
