#pragma once

// A second copy of the program brings the running one's window to the
// front before it ends: the running copy listens on a local socket of the
// user's own (minaseru-front in the folder of the single-instance lock,
// UserRuntimeFolder), and a connection to it is the request.

#include <memory>

#include <QLocalServer>
#include <QWidget>

// Listens for the requests of later copies; each one shows window restored
// (if minimised) and raised. Null when the socket could not be made, and
// the program goes on without it.
std::unique_ptr<QLocalServer> ListenForFrontRequests(QWidget& window);

// Asks the running copy to bring its window to the front; false when none
// answered within a second.
bool AskRunningCopyToFront();
