// What the player writes to standard error: every message, whatever its
// kind or thread, comes out as one line cut as the app log cuts its lines.
// The messages are written by a child process (this test again, started
// with QUENLARK_TEST_MESSAGE_KIND set) whose standard error is read whole.
#include "base/DisplayText.h"
#include "platform/LogFiles.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kKindVariable[] = "QUENLARK_TEST_MESSAGE_KIND";
constexpr char kLengthVariable[] = "QUENLARK_TEST_MESSAGE_LENGTH";

// The failure line of a WebDAV file whose name is `length` letters long.
QString failureLine(qsizetype length)
{
    return QStringLiteral("[Stream] 열 수 없음: http://127.0.0.1:9/dav/") + QString(length, QLatin1Char('n'))
           + QStringLiteral(".mp4 - 서버에 연결할 수 없습니다");
}

// The child's part: bound the messages as the player does, write one and end.
struct MessageChild
{
    MessageChild()
    {
        const QByteArray kind = qgetenv(kKindVariable);
        if (kind.isEmpty())
            return;
        LogFiles::boundMessages();
        const QString line = failureLine(qgetenv(kLengthVariable).toLongLong());
        if (kind == "warning") {
            qWarning().noquote() << line;
        } else if (kind == "debug") {
            qDebug().noquote() << line;
        } else if (kind == "critical") {
            qCritical().noquote() << line;
        } else if (kind == "thread") {
            QThread *thread = QThread::create([&line] { qInfo().noquote() << line; });
            thread->start();
            thread->wait();
            delete thread;
        }
        std::fflush(stderr);
        std::_Exit(0);
    }
} child;

} // namespace

class TestBoundedMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesAreBoundedAsTheAppLog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qsizetype>("length");
        for (const char *kind : {"warning", "debug", "critical", "thread"}) {
            QTest::addRow("%s, a name of 17 MB", kind) << QString::fromLatin1(kind) << qsizetype(17 * 1024 * 1024);
            QTest::addRow("%s, a short name", kind) << QString::fromLatin1(kind) << qsizetype(40);
        }
    }
    void linesAreBoundedAsTheAppLog()
    {
        QFETCH(QString, kind);
        QFETCH(qsizetype, length);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kKindVariable), kind);
        environment.insert(QString::fromLatin1(kLengthVariable), QString::number(length));
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(process.waitForFinished(quenlark::test::kEventPatienceMs));
        QCOMPARE(process.exitCode(), 0);

        const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        const QString &shown = lines.first();
        const QString written = failureLine(length);
        if (written.size() <= 2 * DisplayText::kMaxShownChars) {
            QCOMPARE(shown, written);
        } else {
            QCOMPARE(shown.size(), DisplayText::kMaxShownChars);
            QVERIFY(shown.startsWith(QStringLiteral("[Stream] 열 수 없음: http://127.0.0.1:9/dav/nnnn")));
            QVERIFY(shown.endsWith(QChar(0x2026)));
        }
    }
};

QUENLARK_TEST_MAIN(TestBoundedMessages)
#include "tst_boundedmessages.moc"
