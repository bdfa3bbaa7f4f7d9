// Closing the window ends the player, whatever an entry or a playlist read
// is doing: the player executable is started for real with a list that is a
// pipe no one writes to, a list that is a link to /dev/zero, an address on a
// server that accepts and never answers, and a list holding a 17 MB address
// behind "ffmpeg://". Once it is at it, its window is asked to close as a
// window manager asks (WM_DELETE_WINDOW, what Alt+F4 sends), and the
// process must end by itself.
#include "support/BuildPaths.h"
#include "support/SilentServer.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

using quenlark::test::SilentServer;

namespace {

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The shown top-level windows of the process `pid` (by their _NET_WM_PID).
QList<xcb_window_t> shownWindowsOf(qint64 pid)
{
    QList<xcb_window_t> found;
    xcb_connection_t *c = connection();
    if (!c)
        return found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return found;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!owner || xcb_get_property_value_length(owner.get()) != 4
            || *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) != uint32_t(pid))
            continue;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            found << children[i];
    }
    return found;
}

// What a window manager sends when the user closes a window.
void askToClose(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

} // namespace

class TestQuitWhileOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(quenlark::test::buildPaths::playerExecutable()));
        QVERIFY2(connection(), "the test runs on an X server");
    }

    void closingEndsTheProcess_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a list that is a pipe") << "pipe";
        QTest::newRow("a list that is a link to /dev/zero") << "zero";
        QTest::newRow("an address on a server that never answers") << "silent";
        QTest::newRow("a 17 MB address behind ffmpeg:// in a list") << "wrapped";
    }

    void closingEndsTheProcess()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SilentServer server;
        QVERIFY(server.listen());
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        QString opened = dir.filePath(QStringLiteral("list.m3u"));
        if (kind == QLatin1String("pipe")) {
            QVERIFY(::mkfifo(QFile::encodeName(opened).constData(), 0600) == 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), opened));
        } else if (kind == QLatin1String("silent")) {
            opened = address + QStringLiteral("clip.mp4");
        } else {
            QFile list(opened);
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("#EXTM3U\nffmpeg://" + address.toUtf8() + QByteArray(17 * 1024 * 1024, 'A') + ".mp4\n");
        }

        QProcess player;
        player.setProcessEnvironment(quenlark::test::playerEnvironment());
        player.setProcessChannelMode(QProcess::SeparateChannels);
        player.start(quenlark::test::buildPaths::playerExecutable(), {opened});
        QVERIFY(player.waitForStarted(20000));
        // Each row starts a whole player (Qt, libmpv, OpenGL): with two suites
        // at once on the same cores one start took over a minute, so the
        // waits for it have three times the shared patience.
        constexpr int kStartMs = 3 * quenlark::test::kEventPatienceMs;
        QString said;
        // What the player said last, its lines cut short: a failure tells how far it came.
        const auto lastSaid = [&said] {
            QStringList lines = said.split(QLatin1Char('\n'));
            lines = lines.mid(std::max<qsizetype>(0, lines.size() - 40));
            for (QString &line : lines)
                line.truncate(200);
            return lines.join(QLatin1Char('\n'));
        };
        // At it: the queue is being read (the list) or libmpv waits for the
        // server's answer (the address).
        QTRY_VERIFY2_WITH_TIMEOUT(kind == QLatin1String("silent")
                                      ? !server.held().isEmpty()
                                      : (said += QString::fromUtf8(player.readAllStandardError()))
                                            .contains(QStringLiteral("pendingStartupFiles_")),
                                  qPrintable(lastSaid()), kStartMs);
        QList<xcb_window_t> windows;
        QTRY_VERIFY_WITH_TIMEOUT(!(windows = shownWindowsOf(player.processId())).isEmpty(), kStartMs);
        for (xcb_window_t window : std::as_const(windows))
            askToClose(window);
        // Without an end of its own the process would stay for good (or a
        // minute, the server's time-out); the limit is far above the few
        // seconds it takes.
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 45000);
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    }
};

QUENLARK_TEST_MAIN(TestQuitWhileOpening)
#include "tst_quitwhileopening.moc"
