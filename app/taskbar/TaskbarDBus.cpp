// The Linux backend: the Unity launcher entry API. A dock that knows the
// application by its desktop file listens on the session bus for the signal
// Update(app_uri, properties) and shows the properties on that icon; no bus
// name or registered object is needed, only the signal.

#include "app/taskbar/TaskbarBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace {

const QString kAppUri = QStringLiteral("application://minaseru.desktop");
const QString kPath = QStringLiteral("/com/canonical/unity/launcherentry/minaseru");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

// Whether the last state sent raised "urgent", so that the next state lowers
// it again; docks keep every property until told otherwise.
bool g_urgent = false;

bool Send(const QVariantMap& properties) {
  QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
  message << kAppUri << properties;
  return QDBusConnection::sessionBus().send(message);
}

}  // namespace

bool taskbar_backend::Open() { return QDBusConnection::sessionBus().isConnected(); }

bool taskbar_backend::SendState(TTaskBarProgressState state) {
  QVariantMap properties;
  switch (state) {
    case TTaskBarProgressState::tbpsNormal:
    // The launcher has no paused look: the bar simply stays where it is.
    case TTaskBarProgressState::tbpsPaused:
      properties[QStringLiteral("progress-visible")] = true;
      break;
    // No moving bar either: an empty one says "working, amount unknown".
    case TTaskBarProgressState::tbpsIndeterminate:
      properties[QStringLiteral("progress-visible")] = true;
      properties[QStringLiteral("progress")] = 0.0;
      break;
    // The closest thing to Windows' red bar: the dock draws attention to
    // the icon.
    case TTaskBarProgressState::tbpsError:
      properties[QStringLiteral("progress-visible")] = true;
      properties[QStringLiteral("urgent")] = true;
      break;
    // Unknown values hide the bar, as Windows' flag 0 does.
    case TTaskBarProgressState::tbpsNone:
    default:
      properties[QStringLiteral("progress-visible")] = false;
      break;
  }
  const bool urgent = state == TTaskBarProgressState::tbpsError;
  if (g_urgent && !urgent) properties[QStringLiteral("urgent")] = false;
  if (!Send(properties)) return false;
  g_urgent = urgent;
  return true;
}

bool taskbar_backend::SendValue(std::uint64_t completed, std::uint64_t total) {
  QVariantMap properties;
  properties[QStringLiteral("progress")] = static_cast<double>(completed) / static_cast<double>(total);
  properties[QStringLiteral("progress-visible")] = true;
  return Send(properties);
}
