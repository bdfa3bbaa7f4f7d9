// The key cheat-sheet over the video surface: toggling, closing by any key or
// click without the event reaching the surface, its rows and its painting.
#include "player/ShortcutOverlay.h"

#include "platform/ToolkitTranslations.h"

#include "support/TestEnv.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QShortcut>
#include <QSignalSpy>

namespace {

// Stands in for the video surface and records what reaches it.
class Surface : public QWidget
{
public:
    Surface()
    {
        setFocusPolicy(Qt::StrongFocus);
        // WA_OpaquePaintEvent tells Qt not to erase the surface before painting, and the empty
        // paintEvent draws nothing, so the surface paints no pixels of its own.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Log of every key and mouse event that got past the overlay, in arrival order. Keys appear as
    // "key" or "keyup" followed by the Qt key code. Tests expect it to stay empty while the sheet
    // is open.
    QStringList received;

protected:
    // Every press is logged, auto-repeats included, so a single leaked press is enough to fail a
    // test.
    void keyPressEvent(QKeyEvent *e) override { received << QStringLiteral("key %1").arg(e->key()); }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        // Auto-repeat releases are dropped, so a held key logs one keyup rather than one per
        // repeat.
        if (!e->isAutoRepeat())
            received << QStringLiteral("keyup %1").arg(e->key());
    }
    // Press, release and double-click are logged apart, so a test can tell a full click from a
    // lone release that slipped through.
    void mousePressEvent(QMouseEvent *) override { received << QStringLiteral("press"); }
    void mouseReleaseEvent(QMouseEvent *) override { received << QStringLiteral("release"); }
    void mouseDoubleClickEvent(QMouseEvent *) override { received << QStringLiteral("dblclick"); }
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

class TestShortcutOverlay : public QObject
{
    Q_OBJECT

    bool showSurface(Surface &surface, QSize size)
    {
        surface.resize(size);
        surface.show();
        if (!QTest::qWaitForWindowExposed(&surface))
            return false;
        surface.activateWindow();
        return QTest::qWaitForWindowActive(&surface);
    }

private Q_SLOTS:
    void toggleGeometryAndFocus()
    {
        Surface surface;
        // The overlay is parented to the surface, so the stack-allocated surface deletes it when
        // the test returns.
        auto *overlay = new ShortcutOverlay(&surface);
        QVERIFY(showSurface(surface, QSize(900, 700)));
        QVERIFY(overlay->isHidden());
        QCOMPARE(overlay->focusPolicy(), Qt::StrongFocus);
        // The overlay must take mouse events itself so a click can close it. Without a system
        // background, Qt does not fill the parts the overlay leaves unpainted.
        QVERIFY(!overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(overlay->testAttribute(Qt::WA_NoSystemBackground));

        // It is created after the overlay, so it starts later in the surface's children and stacks
        // above it. That makes the raise check below meaningful.
        auto *sibling = new QWidget(&surface); // something above the overlay
        sibling->setGeometry(0, 0, 50, 50);
        sibling->show();

        overlay->toggle();
        QVERIFY(overlay->isVisible());
        // Opening stretches the overlay over the surface's whole rect, here 900x700 at the origin.
        QCOMPARE(overlay->geometry(), QRect(0, 0, 900, 700));
        // QTRY because focus moves through the event loop rather than inside toggle().
        QTRY_COMPARE(QApplication::focusWidget(), overlay);
        // raise() moves a widget to the end of its parent's children list, so being last means
        // being topmost over the sibling.
        QCOMPARE(surface.children().last(), overlay); // raised above the sibling

        overlay->toggle();
        QVERIFY(overlay->isHidden());

        // The geometry is taken again at every opening.
        surface.resize(640, 360);
        // Reopened after the resize to 640x360, the overlay must match the new size rather than
        // keep 900x700.
        overlay->toggle();
        QCOMPARE(overlay->geometry(), QRect(0, 0, 640, 360));
        overlay->toggle();
        QVERIFY(overlay->isHidden());
        // Every toggle here was a direct call, so no event of any kind should have reached the
        // surface.
        QVERIFY(surface.received.isEmpty());
    }

    // The rows cover the toggle key itself (? with Shift), Escape, a window shortcut and arrows,
    // plus Tab, which Qt would otherwise use to move focus. Each one must both close the sheet and
    // be swallowed.
    void anyKeyClosesAndStops_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("?") << int(Qt::Key_Question) << int(Qt::ShiftModifier);
        QTest::newRow("space") << int(Qt::Key_Space) << 0;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0;
        QTest::newRow("ctrl+s") << int(Qt::Key_S) << int(Qt::ControlModifier);
        QTest::newRow("left") << int(Qt::Key_Left) << 0;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0;
    }

    void anyKeyClosesAndStops()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Surface surface;
        auto *overlay = new ShortcutOverlay(&surface);
        QVERIFY(showSurface(surface, QSize(800, 600)));
        // The overlay must hold focus before the key is sent; otherwise the key would go straight
        // to the surface.
        overlay->toggle();
        QTRY_COMPARE(QApplication::focusWidget(), overlay);

        // Sent the way the window system delivers keys: to the focus widget.
        QTest::keyPress(surface.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(overlay->isHidden());
        // The filter text "key " with its space matches press entries only, not "keyup" ones.
        QCOMPARE(surface.received.filter(QStringLiteral("key ")), QStringList());
    }

    void windowShortcutsDoNotFireWhileShown()
    {
        Surface surface;
        auto *overlay = new ShortcutOverlay(&surface);
        QVERIFY(showSurface(surface, QSize(800, 600)));
        // A Ctrl+S shortcut on the surface's window, spied on to prove that the open sheet takes
        // the combination before the shortcut map does.
        auto *capture = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_S), &surface);
        QSignalSpy fired(capture, &QShortcut::activated);
        overlay->toggle();
        QTRY_COMPARE(QApplication::focusWidget(), overlay);

        // A modifier alone is the start of a combination and keeps the sheet open.
        QTest::keyPress(surface.windowHandle(), Qt::Key_Control);
        QVERIFY(overlay->isVisible());
        // Control is released before the click below, so the next press carries Ctrl only through
        // its modifier flag.
        QTest::keyRelease(surface.windowHandle(), Qt::Key_Control);

        // keyClick sends the S press and release with Ctrl held. The press closes the sheet and is
        // consumed, so the spy count stays at 0.
        QTest::keyClick(surface.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(overlay->isHidden());
        QCOMPARE(fired.count(), 0);

        // Closed, the same keys reach the window again.
        QTest::keyClick(surface.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        // A count of 1 shows the shortcut was only held back while the sheet was open, not
        // removed.
        QCOMPARE(fired.count(), 1);
    }

    void anyClickClosesAndStops_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("left, centre") << int(Qt::LeftButton) << QPoint(400, 300);
        // (3, 3) lies outside the centred panel but still inside the full-surface overlay, so a
        // click there closes the sheet too.
        QTest::newRow("right, corner outside the panel") << int(Qt::RightButton) << QPoint(3, 3);
        QTest::newRow("middle") << int(Qt::MiddleButton) << QPoint(700, 500);
    }

    void anyClickClosesAndStops()
    {
        QFETCH(int, button);
        QFETCH(QPoint, pos);
        Surface surface;
        auto *overlay = new ShortcutOverlay(&surface);
        QVERIFY(showSurface(surface, QSize(800, 600)));
        overlay->toggle();

        // mouseClick sends a press and a release at the same point. The press closes the sheet,
        // and the release must not leak either, which is why the whole log is compared empty.
        QTest::mouseClick(surface.windowHandle(), Qt::MouseButton(button), {}, pos);
        QVERIFY(overlay->isHidden());
        QCOMPARE(surface.received, QStringList());

        // Once closed, clicks reach the surface again.
        QTest::mouseClick(surface.windowHandle(), Qt::MouseButton(button), {}, pos);
        // Exactly one press and one release show the second click reaches the surface whole.
        QCOMPARE(surface.received, QStringList({QStringLiteral("press"), QStringLiteral("release")}));
    }

    void sheetRows()
    {
        // An unshown, unparented overlay is enough, since the rows are read without painting.
        ShortcutOverlay overlay;
        const QList<ShortcutOverlay::Row> left = overlay.column(0);
        const QList<ShortcutOverlay::Row> right = overlay.column(1);
        // The counts include header rows: 18 on the left and 20 on the right.
        QCOMPARE(left.size(), 18);
        QCOMPARE(right.size(), 20);

        QStringList headers;
        QSet<int> seen;
        for (const QList<ShortcutOverlay::Row> &column : {left, right}) {
            for (const ShortcutOverlay::Row &row : column) {
                // Headers carry only a description, with no key text and no combinations.
                if (row.header) {
                    QVERIFY(row.key.isEmpty());
                    QVERIFY(row.keys.isEmpty());
                    headers << row.description;
                    continue;
                }
                // Each non-header row must bind at least one combination. Its key text serves as
                // the failure message.
                QVERIFY2(!row.keys.isEmpty(), qPrintable(row.key));
                // A key combination is named by one row only.
                for (const QKeyCombination combo : row.keys) {
                    // toCombined folds the modifiers and key into one int, so the set catches the
                    // same combination named again anywhere in either column.
                    QVERIFY2(!seen.contains(combo.toCombined()), qPrintable(row.key));
                    seen.insert(combo.toCombined());
                }
            }
        }
        // Headers in reading order, the left column first.
        QCOMPARE(headers, QStringList({QStringLiteral("재생 제어"), QStringLiteral("볼륨 / 오디오"),
                                       QStringLiteral("자막"), QStringLiteral("화면"),
                                       QStringLiteral("전문 기능")}));

        // Spot checks of the key texts against the combinations they name.
        auto find = [&](const QString &key) {
            // Returns the first row whose key text matches. Otherwise it returns a default Row,
            // whose empty keys and description make the compares below fail.
            for (const QList<ShortcutOverlay::Row> &column : {left, right})
                for (const ShortcutOverlay::Row &row : column)
                    if (row.key == key)
                        return row;
            return ShortcutOverlay::Row{};
        };
        // One key text can name two combinations; the list keeps the order of the text.
        QCOMPARE(find(QStringLiteral("Shift+← / →")).keys,
                 QList<QKeyCombination>({Qt::ShiftModifier | Qt::Key_Left, Qt::ShiftModifier | Qt::Key_Right}));
        // What the keys do with no key of the user's: S stops, PageUp and
        // PageDown seek five minutes, [ and ] step chapters, Ctrl+Shift+R
        // toggles the loop as R does, End goes to 100 s.
        QCOMPARE(find(QStringLiteral("S")).keys, QList<QKeyCombination>{Qt::Key_S});
        QCOMPARE(find(QStringLiteral("S")).description, QStringLiteral("정지 (Ctrl+S: 화면 캡처)"));
        QCOMPARE(find(QStringLiteral("C / Ctrl+S")).keys,
                 QList<QKeyCombination>({Qt::Key_C, Qt::ControlModifier | Qt::Key_S}));
        QCOMPARE(find(QStringLiteral("C / Ctrl+S")).description, QStringLiteral("화면 캡처 저장"));
        QCOMPARE(find(QStringLiteral("PageUp / Down")).keys,
                 QList<QKeyCombination>({Qt::Key_PageUp, Qt::Key_PageDown}));
        QCOMPARE(find(QStringLiteral("PageUp / Down")).description, QStringLiteral("5분 뒤로 / 앞으로"));
        QCOMPARE(find(QStringLiteral("[ / ]")).description, QStringLiteral("이전 / 다음 챕터"));
        QCOMPARE(find(QStringLiteral("R / Ctrl+Shift+R")).keys,
                 QList<QKeyCombination>({Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_R}));
        QCOMPARE(find(QStringLiteral("R / Ctrl+Shift+R")).description, QStringLiteral("반복 모드 토글"));
        QCOMPARE(find(QStringLiteral("Home / End")).description, QStringLiteral("처음으로 / 100초 위치로"));
        QCOMPARE(find(QStringLiteral("?")).description, QStringLiteral("단축키 도움말"));
        QCOMPARE(find(QStringLiteral("Ctrl+O / Ctrl+U")).description, QStringLiteral("파일 / URL 열기"));
        QCOMPARE(find(QStringLiteral("F5")).description, QStringLiteral("환경 설정"));
        // The actions whose built-in keys keep their fixed meaning have no
        // key yet, so no line lists them.
        for (const QList<ShortcutOverlay::Row> &column : {left, right}) {
            for (const ShortcutOverlay::Row &row : column) {
                // Checked against every row's description in both columns, headers included.
                for (const char *gone : {"이전 곡 / 다음 곡", "화면 녹화 시작 / 중지", "재생속도 -0.1x / +0.1x"})
                    QVERIFY2(row.description != QString::fromUtf8(gone), gone);
            }
        }
        // The sheet's final row, at the bottom of the right column, is the ? entry.
        QCOMPARE(right.last().keys, QList<QKeyCombination>{Qt::Key_Question});
    }

    // The sheet prints keys as written on the keyboard, whatever language
    // Qt's own words are in (the player installs the Korean ones).
    void sheetKeysAreNotTranslated()
    {
        // installKorean must succeed, and Qt's native name for Left must then differ from "Left".
        // This proves the translation is live before the rows are built.
        QVERIFY(ToolkitTranslations::installKorean());
        QVERIFY(QKeySequence(Qt::Key_Left).toString(QKeySequence::NativeText) != QStringLiteral("Left"));
        QStringList keys;
        // The rows come from KeyBindings::sheetColumn over the default table, columns 0 and 1,
        // without any overlay object.
        for (int column = 0; column < 2; ++column)
            for (const ShortcutOverlay::Row &row : KeyBindings::sheetColumn(KeyBindings::defaultEntries(), column))
                keys << row.key;
        // Arrow glyphs and English names must appear exactly as written, despite the translated
        // native names.
        for (const char *expected : {"← / →", "Shift+← / →", "↑ / ↓", "Ctrl+O / Ctrl+U", "PageUp / Down"})
            QVERIFY2(keys.contains(QString::fromUtf8(expected)), expected);
    }

    // The sheet shows the keys as the table binds them now; an action given
    // a key of its own appears, beside a partner without one as "—".
    void sheetFollowsTheBindings()
    {
        // Starts from the defaults and rebinds four ids: screenshot to F2, seek_fwd60 to Ctrl+J,
        // playlist_next to F9 and screen_record to Ctrl+F10.
        QList<ShortcutEntry> entries = KeyBindings::defaultEntries();
        for (ShortcutEntry &entry : entries) {
            if (entry.id == QLatin1String("screenshot"))
                entry.key = QKeySequence(Qt::Key_F2);
            if (entry.id == QLatin1String("seek_fwd60"))
                entry.key = QKeySequence(Qt::ControlModifier | Qt::Key_J);
            if (entry.id == QLatin1String("playlist_next"))
                entry.key = QKeySequence(Qt::Key_F9);
            if (entry.id == QLatin1String("screen_record"))
                entry.key = QKeySequence(Qt::ControlModifier | Qt::Key_F10);
        }
        // Rows are indexed by their key text. Every lookup below uses a distinct text, so a later
        // row with the same text replacing an earlier one would not change the checks.
        QHash<QString, ShortcutOverlay::Row> byKey;
        for (int column = 0; column < 2; ++column)
            for (const ShortcutOverlay::Row &row : KeyBindings::sheetColumn(entries, column))
                byKey.insert(row.key, row);
        // The rebound screenshot key is put in front of the fixed C / Ctrl+S, and S, which keeps
        // its own row, is not merged in.
        QVERIFY(byKey.contains(QStringLiteral("F2 / C / Ctrl+S")));
        // The new Ctrl+J takes the place of → beside the unchanged Shift+←.
        QVERIFY(byKey.contains(QStringLiteral("Shift+← / Ctrl+J")));
        QVERIFY(!byKey.contains(QStringLiteral("S / C / Ctrl+S")));
        // playlist_next has a key and its partner has none, so the partner shows as — and only F9
        // is listed in keys.
        QCOMPARE(byKey.value(QStringLiteral("— / F9")).description, QStringLiteral("이전 곡 / 다음 곡"));
        QCOMPARE(byKey.value(QStringLiteral("— / F9")).keys, QList<QKeyCombination>{Qt::Key_F9});
        // screen_record, with no partner, shows its key alone.
        QCOMPARE(byKey.value(QStringLiteral("Ctrl+F10")).description, QStringLiteral("화면 녹화 시작 / 중지"));
        // The fixed keys stay as they were.
        QVERIFY(byKey.contains(QStringLiteral("S")));
        QVERIFY(byKey.contains(QStringLiteral("PageUp / Down")));
    }

    // One surface is larger than the 760x580 panel; the smaller one clips the panel on every side.
    void paintedPanelKeepsItsSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("large surface") << QSize(1000, 700);
        QTest::newRow("surface smaller than the panel") << QSize(500, 400);
    }

    void paintedPanelKeepsItsSize()
    {
        QFETCH(QSize, size);
        Surface surface;
        auto *overlay = new ShortcutOverlay(&surface);
        QVERIFY(showSurface(surface, size));
        overlay->toggle();
        // grab renders the overlay at its own size, which toggle made equal to the surface's.
        const QImage image = overlay->grab().toImage();
        QCOMPARE(image.size(), size);

        // Top-left of a 760x580 panel centred in the image. For 1000x700 that is (120, 60); for
        // 500x400 it is negative, (-130, -90).
        const int x = (size.width() - 760) / 2;
        const int y = (size.height() - 580) / 2;
        // The column divider runs from y + 54 to y + 550 at x + 380.
        const int dividerX = x + 380;
        // Clamped so the probe stays inside the image. Here y + 300 is 360 for the large surface
        // and 210 for the small one.
        const int midY = qBound(0, y + 300, size.height() - 1);
        QCOMPARE(QColor(image.pixel(dividerX, midY)), QColor(35, 35, 35));
        // The first key box of the left column, beside its centred text.
        const QPoint keyBox(x + 14 + 3, y + 54 + 20 + 2 + 8);
        // Probes that fall off the image, as both do for the small surface, are skipped rather
        // than read.
        if (QRect(QPoint(0, 0), size).contains(keyBox))
            QCOMPARE(QColor(image.pixel(keyBox)), QColor(30, 30, 30));
        // Its outline.
        const QPoint outline(x + 14, y + 54 + 20 + 2 + 8);
        // Same row as the box probe, but on the box's left edge.
        if (QRect(QPoint(0, 0), size).contains(outline))
            QCOMPARE(QColor(image.pixel(outline)), QColor(55, 55, 55));
    }
};

QUENLARK_TEST_MAIN(TestShortcutOverlay)
#include "tst_shortcutoverlay.moc"
