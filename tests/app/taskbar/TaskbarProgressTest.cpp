#include "app/taskbar/TaskbarProgress.h"

#include <csignal>

#include <sys/prctl.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QVariantMap>

Q_DECLARE_METATYPE(TTaskBarProgressState)

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kAppUri = QStringLiteral("application://minaseru.desktop");
// Marks the end of what the code under test sent; see TTaskbarTest::TakeUpdates.
const QString kBarrierUri = QStringLiteral("application://barrier.desktop");
// Set in the child that runs without a session bus.
const char kNoBusVariable[] = "MINASERU_TASKBAR_TEST_NO_BUS";

// A map's keys with their value types and values, to show in a failure.
QString Describe(const QVariantMap& map) {
  QStringList parts;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QString type = QString::fromLatin1(it.value().typeName());
    parts << QStringLiteral("%1=%2(%3)").arg(it.key(), type, it.value().toString());
  }
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Equal keys, and values of the same type and value: docks read the exact
// D-Bus types, and QVariant alone calls true equal to 1.0.
bool SameProperties(const QVariantMap& actual, const QVariantMap& expected) {
  if (actual.keys() != expected.keys()) return false;
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    const QVariant& value = actual[it.key()];
    if (value.metaType() != it.value().metaType() || value != it.value()) return false;
  }
  return true;
}

}  // namespace

// Collects the Update signals that the listener connection receives.
class TLauncherListener : public QObject {
  Q_OBJECT

 public:
  QList<QDBusMessage> messages;

 public slots:
  void Receive(const QDBusMessage& message) { messages.append(message); }
};

// Runs in a child process whose session bus address leads nowhere: a failed
// session bus stays failed for the rest of a process.
class TTaskbarNoBusTest : public QObject {
  Q_OBJECT

 private slots:
  void RefusedWithoutSessionBus() {
    QVERIFY(!SetTaskbarProgressState(TTaskBarProgressState::tbpsNormal));
    QVERIFY(!SetTaskbarProgressValue(1, 2));
    QVERIFY(!InitializeTaskbarAPI());
    QVERIFY(!InitializeTaskbarAPI());
    QVERIFY(!SetTaskbarProgressState(TTaskBarProgressState::tbpsNormal));
    QVERIFY(!SetTaskbarProgressValue(1, 2));
  }
};

// Runs against a private session bus, listening on a second connection.
class TTaskbarTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Never outlive the test, even when it is killed.
    daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    QVERIFY2(daemon_.waitForStarted(), "dbus-daemon (Debian package dbus-daemon) must be on PATH");
    while (!daemon_.canReadLine()) QVERIFY2(daemon_.waitForReadyRead(10000), "dbus-daemon printed no address");
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());

    // Before anything touches the session bus, which reads it only once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());

    listener_ = QDBusConnection::connectToBus(address_, QStringLiteral("listener"));
    QVERIFY(listener_.isConnected());
    QVERIFY(listener_.connect(QString(), QString(), kInterface, QStringLiteral("Update"), &received_,
                              SLOT(Receive(QDBusMessage))));
    // The reply comes after the bus has taken the match rule above.
    const QDBusMessage reply = listener_.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
  }

  void cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    QVERIFY(daemon_.waitForFinished(10000));
  }

  void SettersRefusedBeforeInitialise() {
    QVERIFY(!SetTaskbarProgressState(TTaskBarProgressState::tbpsNormal));
    QVERIFY(!SetTaskbarProgressValue(1, 2));
    QVERIFY(TakeUpdates().isEmpty());
  }

  void InitialiseIsIdempotentAndSilent() {
    QVERIFY(InitializeTaskbarAPI());
    QVERIFY(InitializeTaskbarAPI());
    QVERIFY(TakeUpdates().isEmpty());
  }

  void RefusedWithoutSessionBus() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    environment.insert(QString::fromLatin1(kNoBusVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
  }

  void ProgressValue_data() {
    QTest::addColumn<quint64>("completed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<double>("progress");
    QTest::newRow("three of ten") << quint64(3) << quint64(10) << 0.3;
    QTest::newRow("nothing yet") << quint64(0) << quint64(10) << 0.0;
    QTest::newRow("all") << quint64(10) << quint64(10) << 1.0;
    QTest::newRow("past the total") << quint64(12) << quint64(10) << 1.0;
    QTest::newRow("zero total") << quint64(0) << quint64(0) << 0.0;
    QTest::newRow("zero total, some done") << quint64(5) << quint64(0) << 0.0;
    QTest::newRow("past 32 bits") << (quint64(1) << 62) << (quint64(1) << 63) << 0.5;
  }

  void ProgressValue() {
    QFETCH(quint64, completed);
    QFETCH(quint64, total);
    QFETCH(double, progress);
    QVERIFY(SetTaskbarProgressValue(completed, total));
    CheckOneUpdate({{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), true}});
  }

  void ProgressState_data() {
    using S = TTaskBarProgressState;
    const QString visible = QStringLiteral("progress-visible");
    const QString urgent = QStringLiteral("urgent");
    QTest::addColumn<TTaskBarProgressState>("before");
    QTest::addColumn<TTaskBarProgressState>("state");
    QTest::addColumn<QVariantMap>("properties");
    QTest::newRow("none") << S::tbpsNormal << S::tbpsNone << QVariantMap{{visible, false}};
    QTest::newRow("indeterminate") << S::tbpsNone << S::tbpsIndeterminate
                                   << QVariantMap{{visible, true}, {QStringLiteral("progress"), 0.0}};
    QTest::newRow("normal") << S::tbpsNone << S::tbpsNormal << QVariantMap{{visible, true}};
    QTest::newRow("paused") << S::tbpsNone << S::tbpsPaused << QVariantMap{{visible, true}};
    QTest::newRow("error") << S::tbpsNone << S::tbpsError << QVariantMap{{visible, true}, {urgent, true}};
    QTest::newRow("error again") << S::tbpsError << S::tbpsError << QVariantMap{{visible, true}, {urgent, true}};
    QTest::newRow("normal after error") << S::tbpsError << S::tbpsNormal
                                        << QVariantMap{{visible, true}, {urgent, false}};
    QTest::newRow("none after error") << S::tbpsError << S::tbpsNone << QVariantMap{{visible, false}, {urgent, false}};
    QTest::newRow("unknown value") << S::tbpsNormal << static_cast<S>(42) << QVariantMap{{visible, false}};
  }

  void ProgressState() {
    QFETCH(TTaskBarProgressState, before);
    QFETCH(TTaskBarProgressState, state);
    QFETCH(QVariantMap, properties);
    QVERIFY(SetTaskbarProgressState(before));
    QCOMPARE(TakeUpdates().size(), 1);
    QVERIFY(SetTaskbarProgressState(state));
    CheckOneUpdate(properties);
  }

  // A value keeps the error's "urgent" raised, as Windows keeps the red bar.
  void ValueKeepsError() {
    QVERIFY(SetTaskbarProgressState(TTaskBarProgressState::tbpsError));
    QCOMPARE(TakeUpdates().size(), 1);
    QVERIFY(SetTaskbarProgressValue(1, 4));
    CheckOneUpdate({{QStringLiteral("progress"), 0.25}, {QStringLiteral("progress-visible"), true}});
    QVERIFY(SetTaskbarProgressState(TTaskBarProgressState::tbpsNone));
    CheckOneUpdate({{QStringLiteral("progress-visible"), false}, {QStringLiteral("urgent"), false}});
  }

 private:
  // Everything sent on the session bus since the last call, in order. A
  // signal from the same connection arrives after all that was sent before
  // it, so waiting for a marker signal needs no guessed pause.
  QList<QDBusMessage> TakeUpdates() {
    QDBusMessage barrier = QDBusMessage::createSignal(QStringLiteral("/barrier"), kInterface, QStringLiteral("Update"));
    barrier << kBarrierUri << QVariantMap();
    if (!QDBusConnection::sessionBus().send(barrier)) return {QDBusMessage()};
    const auto isBarrier = [this] {
      return !received_.messages.isEmpty() && received_.messages.last().arguments().value(0) == kBarrierUri;
    };
    // A lost barrier comes back as an invalid message, which no check
    // accepts.
    if (!QTest::qWaitFor(isBarrier, 10000)) return {QDBusMessage()};
    QList<QDBusMessage> updates = received_.messages;
    received_.messages.clear();
    updates.removeLast();
    return updates;
  }

  // Checks that exactly one Update was sent, for our application, with
  // exactly these properties.
  void CheckOneUpdate(const QVariantMap& expected) {
    const QList<QDBusMessage> updates = TakeUpdates();
    QCOMPARE(updates.size(), 1);
    const QDBusMessage& update = updates.first();
    QCOMPARE(update.signature(), QStringLiteral("sa{sv}"));
    QCOMPARE(update.arguments().at(0).toString(), kAppUri);
    const QVariantMap actual = qdbus_cast<QVariantMap>(update.arguments().at(1));
    QVERIFY2(SameProperties(actual, expected),
             qPrintable(QStringLiteral("sent %1, expected %2").arg(Describe(actual), Describe(expected))));
  }

  QProcess daemon_;
  QString address_;
  QDBusConnection listener_{QString()};
  TLauncherListener received_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kNoBusVariable)) {
    TTaskbarNoBusTest test;
    return QTest::qExec(&test, argc, argv);
  }
  TTaskbarTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TaskbarProgressTest.moc"
