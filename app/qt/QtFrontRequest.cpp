#include "app/qt/QtFrontRequest.h"

#include <filesystem>
#include <string>

#include <QLocalSocket>

#include "app/InstanceGuard.h"

namespace {

// In the folder of the single-instance lock; empty when there is none.
QString SocketPath() {
  std::string why;
  const std::filesystem::path folder = UserRuntimeFolder(why);
  if (folder.empty()) return {};
  return QString::fromStdString((folder / "minaseru-front").string());
}

}  // namespace

std::unique_ptr<QLocalServer> ListenForFrontRequests(QWidget& window) {
  if (SocketPath().isEmpty()) return nullptr;
  auto server = std::make_unique<QLocalServer>();
  // Only this user's copies may ask.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // This copy holds the single-instance lock, so a socket left there is a
  // dead copy's.
  QLocalServer::removeServer(SocketPath());
  if (!server->listen(SocketPath())) return nullptr;
  QObject::connect(server.get(), &QLocalServer::newConnection, &window, [&window, raw = server.get()] {
    while (QLocalSocket* socket = raw->nextPendingConnection()) {
      socket->disconnectFromServer();
      socket->deleteLater();
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
  });
  return server;
}

bool AskRunningCopyToFront() {
  if (SocketPath().isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(1000)) return false;
  socket.disconnectFromServer();
  return true;
}
