#include "app/qt/QtFrontRequest.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

namespace {

QString SocketPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) return QDir(QString::fromLocal8Bit(runtime)).filePath("minaseru-front");
  return QDir::temp().filePath("minaseru-front-" + QString::number(getuid()));
}

}  // namespace

std::unique_ptr<QLocalServer> ListenForFrontRequests(QWidget& window) {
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
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(1000)) return false;
  socket.disconnectFromServer();
  return true;
}
