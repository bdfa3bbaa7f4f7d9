// The title bar: compact layout, codec badge, title, button hit test,
// pin state, tabs and dragging the window.
#include "player/TitleBar.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// A title bar whose system move answer the test chooses.
class ScriptedTitleBar : public TitleBar
{
public:
    // systemMoveWorks fixes what every startSystemMove call returns.
    ScriptedTitleBar(bool systemMoveWorks, QWidget *parent)
        : TitleBar(parent)
        , works_(systemMoveWorks)
    {
    }
    // Counts startSystemMove calls, so a test can see which presses asked the system to move the
    // window.
    int systemMoves = 0;

protected:
    bool startSystemMove(QWindow *) override
    {
        ++systemMoves;
        // Returns the scripted answer instead of asking the window system.
        return works_;
    }

private:
    bool works_;
};

} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT

    template<typename T = QPushButton>
    static T *child(TitleBar &bar, const char *name)
    {
        // findChild matches on object name. A missing child logs a warning with its name, so a
        // null result can be traced.
        T *w = bar.findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("missing child %s", name);
        return w;
    }

    // The host is 1400 wide so the bar's own width, not the host's, decides the layout. The bar is
    // always 52 px high.
    static void showIn(QWidget &host, TitleBar &bar, int width)
    {
        host.resize(1400, 300);
        host.move(100, 100);
        bar.setGeometry(0, 0, width, 52);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }

    // Sends the event straight to the widget, bypassing the window system, so local and global
    // positions can be chosen independently of where the window really is.
    static void send(QWidget *w, QEvent::Type type, const QPoint &local, const QPoint &global,
                     Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }

    // Centre of w in bar coordinates; mapTo walks any parents between w and the bar.
    static QPoint centreIn(TitleBar &bar, QWidget *w) { return w->mapTo(&bar, w->rect().center()); }

private Q_SLOTS:
    // 899 and 900 sit on either side of the compact switch.
    void compactLayoutBelow900_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("899") << 899 << true;
        QTest::newRow("900") << 900 << false;
    }

    void compactLayoutBelow900()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QWidget host;
        auto *bar = new TitleBar(&host);
        // Shown at 1200 first, so the switch is seen to happen on resize and not only at
        // construction.
        showIn(host, *bar, 1200);
        QVERIFY(!bar->isCompact());
        bar->resize(width, 52);
        QCOMPARE(bar->isCompact(), compact);

        // In the compact layout the title hides, and so do the pin, window-state and open buttons.
        for (const char *name : {"titleLabel"})
            QCOMPARE(child<QLabel>(*bar, name)->isVisible(), !compact);
        for (const char *name : {"pinButton", "minimizeButton", "maximizeButton", "fullscreenButton", "openButton"})
            QCOMPARE(child(*bar, name)->isVisible(), !compact);
        // Tabs, tools, close and both brand labels stay visible in both layouts.
        for (const char *name : {"playerTab", "ottTab", "originalsTab", "toolsButton", "closeButton"})
            QVERIFY(child(*bar, name)->isVisible());
        QVERIFY(child<QLabel>(*bar, "logoLabel")->isVisible());
        QVERIFY(child<QLabel>(*bar, "wordmarkLabel")->isVisible());
        // The badge has no text yet, so it stays hidden either way.
        QVERIFY(!child<QLabel>(*bar, "codecBadge")->isVisible());

        auto *tools = child(*bar, "toolsButton");
        auto *close = child(*bar, "closeButton");
        // Close stays 52x52, the bar's full height, in both layouts.
        QCOMPARE(close->size(), QSize(52, 52));
        if (compact) {
            // Compact tools shrink to a glyph 36 px wide, and close trades its icon for a text
            // glyph.
            QCOMPARE(tools->text(), QStringLiteral("⋮"));
            QCOMPARE(tools->width(), 36);
            QCOMPARE(close->text(), QStringLiteral("×"));
            QVERIFY(close->icon().isNull());
            // Tabs narrow their horizontal padding from 18 px to 11 px.
            QVERIFY(child(*bar, "playerTab")->styleSheet().contains(QStringLiteral("padding: 0 11px;")));
        } else {
            QCOMPARE(tools->text(), QStringLiteral("도구  ▾"));
            QVERIFY(close->text().isEmpty());
            QVERIFY(child(*bar, "playerTab")->styleSheet().contains(QStringLiteral("padding: 0 18px;")));
        }
    }

    void codecBadgeTable_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("badge"); // empty: hidden
        // An empty badge column means the label must be hidden.
        QTest::newRow("empty hides") << "" << "";
        QTest::newRow("truehd atmos") << "truehd atmos" << "TrueHD Atmos";
        QTest::newRow("truehd") << "TRUEHD" << "TrueHD";
        QTest::newRow("eac3 atmos") << "EAC3-ATMOS" << "DD+ Atmos";
        QTest::newRow("eac3") << "eac3" << "DD+";
        QTest::newRow("ac3") << "AC3" << "DD";
        QTest::newRow("dts-hd ma") << "dts-hd ma" << "DTS-HD MA";
        QTest::newRow("dts") << "DTS" << "DTS";
        // Matching ignores case. DTSHD, lacking the hyphen and the " ma", falls through to plain
        // DTS.
        QTest::newRow("dtshd is plain dts here") << "DTSHD" << "DTS";
        // Codecs not in the table are shown upper-cased.
        QTest::newRow("other upper-cased") << "opus" << "OPUS";
    }

    void codecBadgeTable()
    {
        QFETCH(QString, codec);
        QFETCH(QString, badge);
        QWidget host;
        auto *bar = new TitleBar(&host);
        showIn(host, *bar, 1200);
        auto *label = child<QLabel>(*bar, "codecBadge");
        // aac is set first, so each row tests a change away from a shown badge.
        bar->setMediaFormat(QStringLiteral("aac"));
        QVERIFY(label->isVisible());
        bar->setMediaFormat(codec);
        QCOMPARE(label->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty())
            QCOMPARE(label->text(), badge);
    }

    void badgeWaitsForTheWideLayout()
    {
        QWidget host;
        auto *bar = new TitleBar(&host);
        // At 800 the bar is compact, so the badge stays hidden although it has text. Widening to
        // 900 then shows it with the text set earlier.
        showIn(host, *bar, 800);
        auto *label = child<QLabel>(*bar, "codecBadge");
        bar->setMediaFormat(QStringLiteral("EAC3"));
        QVERIFY(!label->isVisible());
        bar->resize(900, 52);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("DD+"));
    }

    void mediaTitleKeepsTheLastSegmentAndElides()
    {
        TitleBar bar;
        auto *label = child<QLabel>(bar, "titleLabel");
        // Splits on an em dash with spaces around it, keeps the last part and trims it: " Song "
        // becomes "Song".
        bar.setMediaTitle(QStringLiteral("Artist — Album —  Song "));
        QCOMPARE(label->text(), QStringLiteral("Song"));
        QCOMPARE(label->toolTip(), QStringLiteral("Song"));

        // Hangul in the leading part does not matter; only clip.mp4 is kept.
        bar.setMediaTitle(QStringLiteral("푸레담솔 — clip.mp4"));
        QCOMPARE(label->text(), QStringLiteral("clip.mp4"));

        // A dash without the surrounding spaces is not the separator.
        const QString longTitle = QStringLiteral("A—B ") + QString(QStringLiteral("긴 제목 ")).repeated(40);
        bar.setMediaTitle(longTitle);
        // The tooltip keeps the whole trimmed text, while the label is elided at the end with … to
        // at most 250 px.
        QCOMPARE(label->toolTip(), longTitle.trimmed());
        QVERIFY(label->text() != longTitle.trimmed());
        QVERIFY(label->text().startsWith(QStringLiteral("A—B")));
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 250);
        // Plain text, so a title that looks like markup is shown as written.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // The media title is elided to the room the bar leaves beside its
    // buttons and tabs (250 px at most), measured with the bar as it is now:
    // it never runs under the service tabs.
    void mediaTitleStaysBesideTheTabs_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1600") << 1600;
        QTest::newRow("1152") << 1152;
        QTest::newRow("921") << 921;
    }

    void mediaTitleStaysBesideTheTabs()
    {
        QFETCH(int, width);
        QWidget host;
        // Unlike showIn, the host here is exactly as wide as the bar.
        host.resize(width, 100);
        auto *bar = new TitleBar(&host);
        bar->setGeometry(0, 0, width, 52);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A shown badge takes room, so the title's space is measured with the badge present.
        bar->setMediaFormat(QStringLiteral("aac"));
        bar->setMediaTitle(QStringLiteral("A long concert recording - Live at the Hall, second night.mp4"));
        auto *label = child<QLabel>(*bar, "titleLabel");
        QPushButton *firstTab = child(*bar, "playerTab");
        // Widget rects in bar coordinates, since the label and the tab may sit under different
        // parents.
        const auto inBar = [bar](QWidget *w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); };
        const auto shown = [label] { return label->fontMetrics().horizontalAdvance(label->text()); };
        // QTRY because elision settles after layout. The message gives the text width against the
        // label width.
        QTRY_VERIFY2(shown() <= label->width(), qPrintable(QStringLiteral("%1 px in %2").arg(shown()).arg(label->width())));
        QVERIFY(shown() <= 250);
        QVERIFY2(inBar(label).right() < inBar(firstTab).left(),
                 qPrintable(QStringLiteral("title ends at %1, tabs start at %2")
                                .arg(inBar(label).right())
                                .arg(inBar(firstTab).left())));
    }

    void interactivePointsAreTheVisibleButtons()
    {
        QWidget host;
        auto *bar = new TitleBar(&host);
        showIn(host, *bar, 1200);
        const char *buttons[] = {"playerTab",  "ottTab",         "originalsTab",   "openButton",       "toolsButton",
                                 "pinButton",  "minimizeButton", "maximizeButton", "fullscreenButton", "closeButton"};
        for (const char *name : buttons) {
            QPushButton *b = child(*bar, name);
            // Button geometry is relative to its parent, so it is shifted by the parent's offset
            // within the bar.
            const QRect r = b->geometry().translated(b->parentWidget()->mapTo(bar, QPoint(0, 0)));
            QVERIFY2(bar->isInteractiveAt(r.center()), name);
            // Edges count.
            QVERIFY2(bar->isInteractiveAt(r.topLeft()), name);
            QVERIFY2(bar->isInteractiveAt(r.bottomRight()), name);
        }
        for (const char *name : {"logoLabel", "wordmarkLabel", "titleLabel"})
            QVERIFY2(!bar->isInteractiveAt(centreIn(*bar, child<QLabel>(*bar, name))), name);
        // The badge only shows once it has text, so one is set before its centre is probed.
        bar->setMediaFormat(QStringLiteral("eac3"));
        QVERIFY(!bar->isInteractiveAt(centreIn(*bar, child<QLabel>(*bar, "codecBadge"))));
        // Empty caption between the title and the tabs.
        const int gapX = (child<QLabel>(*bar, "titleLabel")->geometry().right()
                          + child(*bar, "playerTab")->geometry().left()) / 2;
        // Midway between the title's right edge and the first tab's left edge, at y 26, half the
        // 52 px height.
        QVERIFY(!bar->isInteractiveAt(QPoint(gapX, 26)));

        // A button hidden by the compact layout is caption, wherever its
        // last geometry lies.
        bar->resize(899, 52);
        QPushButton *hidden = child(*bar, "minimizeButton");
        QVERIFY(!hidden->isVisible());
        // Centre of the hidden button's last geometry. The loop below confirms no visible button
        // covers it, so a false answer can only come from the hidden button being skipped.
        const QPoint minimize = hidden->geometry().center();
        bool coveredByVisible = false;
        for (const char *name : buttons) {
            QPushButton *b = child(*bar, name);
            coveredByVisible = coveredByVisible || (b->isVisible() && b->geometry().contains(minimize));
        }
        QVERIFY(!coveredByVisible);
        QVERIFY(!bar->isInteractiveAt(minimize));
    }

    void buttonsEmitTheirSignals()
    {
        TitleBar bar;
        struct Row { const char *button; QSignalSpy *spy; };
        QSignalSpy minimize(&bar, &TitleBar::minimizeClicked);
        QSignalSpy maximize(&bar, &TitleBar::maximizeClicked);
        QSignalSpy fullscreen(&bar, &TitleBar::fullscreenClicked);
        QSignalSpy close(&bar, &TitleBar::closeClicked);
        QSignalSpy player(&bar, &TitleBar::playerServiceClicked);
        QSignalSpy ott(&bar, &TitleBar::ottServiceClicked);
        QSignalSpy originals(&bar, &TitleBar::originalsServiceClicked);
        QSignalSpy open(&bar, &TitleBar::openFileClicked);
        QSignalSpy tools(&bar, &TitleBar::toolsClicked);
        // Each button is paired with its spy. click() must emit the matching signal exactly once.
        const Row rows[] = {{"minimizeButton", &minimize}, {"maximizeButton", &maximize},
                            {"fullscreenButton", &fullscreen}, {"closeButton", &close},
                            {"playerTab", &player}, {"ottTab", &ott}, {"originalsTab", &originals},
                            {"openButton", &open}, {"toolsButton", &tools}};
        for (const Row &row : rows) {
            child(bar, row.button)->click();
            QVERIFY2(row.spy->size() == 1, row.button);
        }
        // No button takes focus, so clicking the bar leaves keyboard focus where it was.
        for (QPushButton *b : bar.findChildren<QPushButton *>())
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }

    void pinStateFromOutsideIsSilent()
    {
        TitleBar bar;
        auto *pin = child(bar, "pinButton");
        QSignalSpy toggled(&bar, &TitleBar::alwaysOnTopToggled);
        // setPinned updates the check state, isPinned and the tooltip, but emits nothing.
        bar.setPinned(true);
        QVERIFY(pin->isChecked());
        QVERIFY(bar.isPinned());
        QCOMPARE(pin->toolTip(), QStringLiteral("항상 위에 고정 해제"));
        QVERIFY(toggled.isEmpty());
        // Only a user click emits, carrying the new state: false, since the bar was pinned.
        pin->click();
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), false);
        QCOMPARE(pin->toolTip(), QStringLiteral("항상 위에 고정"));
    }

    void activeTabProperty()
    {
        TitleBar bar;
        auto *player = child(bar, "playerTab");
        auto *originals = child(bar, "originalsTab");
        // The player tab starts active.
        QCOMPARE(player->property("active").toBool(), true);
        // Index 2 is originalsTab. Its active property turns on while the player tab's turns off.
        bar.setActiveService(2);
        QCOMPARE(bar.activeService(), 2);
        QCOMPARE(player->property("active").toBool(), false);
        QCOMPARE(originals->property("active").toBool(), true);
    }

    void windowStateIcons()
    {
        TitleBar bar;
        auto *fullscreen = child(bar, "fullscreenButton");
        // true selects the fullscreen tooltip and false restores the plain one.
        bar.setWindowState(true);
        QCOMPARE(fullscreen->toolTip(), QStringLiteral("전체화면 종료"));
        bar.setWindowState(false);
        QCOMPARE(fullscreen->toolTip(), QStringLiteral("전체화면"));
        // The maximize tooltip is checked after the state returns to false.
        QCOMPARE(child(bar, "maximizeButton")->toolTip(), QStringLiteral("화면 채우기"));
    }

    void fallbackDragMovesTheWindowByTheCursorTravel()
    {
        QWidget host;
        auto *bar = new ScriptedTitleBar(false, &host);
        showIn(host, *bar, 1200);
        const QPoint start = host.pos();
        // The press asks the system once. Because the scripted answer refuses, the bar then drags
        // the window itself.
        send(bar, QEvent::MouseButtonPress, QPoint(400, 20), QPoint(900, 500), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(bar->systemMoves, 1);
        // The window moves by the global cursor travel since the press: (900, 500) to (940, 470)
        // is +40, -30.
        send(bar, QEvent::MouseMove, QPoint(400, 20), QPoint(940, 470), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(host.pos(), start + QPoint(40, -30));
        // Still measured from the press point, not from the last move: (1000, 520) gives +100,
        // +20.
        send(bar, QEvent::MouseMove, QPoint(400, 20), QPoint(1000, 520), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(host.pos(), start + QPoint(100, 20));
        send(bar, QEvent::MouseButtonRelease, QPoint(400, 20), QPoint(1000, 520), Qt::LeftButton, Qt::NoButton);
        // After the release moves no longer drag.
        send(bar, QEvent::MouseMove, QPoint(400, 20), QPoint(1200, 700), Qt::NoButton, Qt::LeftButton);
        // The position is unchanged from before the release.
        QCOMPARE(host.pos(), start + QPoint(100, 20));
    }

    void systemMoveLeavesTheWindowToTheSystem()
    {
        QWidget host;
        auto *bar = new ScriptedTitleBar(true, &host);
        showIn(host, *bar, 1200);
        const QPoint start = host.pos();
        // The press asks the system once, and the scripted answer accepts.
        send(bar, QEvent::MouseButtonPress, QPoint(400, 20), QPoint(900, 500), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(bar->systemMoves, 1);
        send(bar, QEvent::MouseMove, QPoint(400, 20), QPoint(980, 560), Qt::NoButton, Qt::LeftButton);
        // The window is left where it was, so the bar does not also drag it itself.
        QCOMPARE(host.pos(), start);
        // Other buttons start no move at all.
        send(bar, QEvent::MouseButtonPress, QPoint(400, 20), QPoint(900, 500), Qt::RightButton, Qt::RightButton);
        QCOMPARE(bar->systemMoves, 1);
    }

    void doubleClickAnyButtonMaximizes()
    {
        TitleBar bar;
        QSignalSpy maximize(&bar, &TitleBar::maximizeClicked);
        // Right and left double-clicks each emit maximizeClicked, two in all.
        send(&bar, QEvent::MouseButtonDblClick, QPoint(300, 20), QPoint(300, 20), Qt::RightButton, Qt::RightButton);
        send(&bar, QEvent::MouseButtonDblClick, QPoint(300, 20), QPoint(300, 20), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(maximize.size(), 2);
    }
};

QUENLARK_TEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
