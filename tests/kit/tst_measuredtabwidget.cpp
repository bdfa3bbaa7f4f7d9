// The tab widget whose bar measures each tab once: its tabs take exactly the
// sizes Qt's own bar gives them, through every change a size depends on, and
// laying the bar out again measures nothing again.
#include "kit/MeasuredTabWidget.h"
#include "support/TestEnv.h"

#include <QPixmap>
#include <QTabBar>

namespace {

// The tool panel's kind of sheet: the tabs have a font, padding and a border
// of their own, and the selected, disabled and first tabs differ in size.
const char *const kSheet = "QTabBar::tab { padding: 4px 12px; border: 1px solid #2B3B3C; font-size: 10px; "
                           "font-weight: 700; }"
                           "QTabBar::tab:selected { padding: 4px 20px; }"
                           "QTabBar::tab:disabled { padding: 4px 2px; }"
                           "QTabBar::tab:first { padding-left: 30px; }";

const QStringList kTitles = {QStringLiteral("전문 기능"), QStringLiteral("AI 자막"), QStringLiteral("⌨ 단축키"),
                             QStringLiteral("🎥 화면 녹화"), QStringLiteral("☁ 클라우드"), QStringLiteral("x")};

void fill(QTabWidget &tabs)
{
    tabs.setStyleSheet(QString::fromLatin1(kSheet));
    tabs.setDocumentMode(true);
    for (const QString &title : kTitles)
        tabs.addTab(new QWidget, title);
    tabs.resize(900, 200);
}

// As the tool panel's tabs are made: hidden, in a window already shown and
// styled, their tabs added before the bar is first styled, then shown.
struct InWindow
{
    QWidget window;
    QTabWidget *tabs = nullptr;

    template<typename Tabs>
    bool make()
    {
        window.setObjectName(QStringLiteral("host"));
        window.setStyleSheet(QStringLiteral("QWidget#host { background: #101718; font-family: 'Segoe UI'; }"));
        window.resize(900, 200);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        tabs = new Tabs(&window);
        tabs->hide();
        fill(*tabs);
        tabs->show();
        QCoreApplication::processEvents();
        return true;
    }
};

QList<QSize> tabSizes(const QTabWidget &tabs)
{
    QList<QSize> sizes;
    for (int i = 0; i < tabs.count(); ++i)
        sizes << tabs.tabBar()->tabRect(i).size();
    return sizes;
}

using Change = std::function<void(QTabWidget &)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class TestMeasuredTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void tabsTakeQtsOwnSizes_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("as made") << Change([](QTabWidget &) {});
        QTest::newRow("another tab selected") << Change([](QTabWidget &t) { t.setCurrentIndex(3); });
        QTest::newRow("a longer text") << Change([](QTabWidget &t) { t.setTabText(1, QStringLiteral("AI 자막 (음성 인식)")); });
        QTest::newRow("a tab disabled") << Change([](QTabWidget &t) { t.setTabEnabled(2, false); });
        QTest::newRow("a tab added first") << Change([](QTabWidget &t) { t.insertTab(0, new QWidget, QStringLiteral("첫")); });
        QTest::newRow("the last tab removed") << Change([](QTabWidget &t) { t.removeTab(t.count() - 1); });
        QTest::newRow("an icon") << Change([](QTabWidget &t) {
            QPixmap picture(16, 16);
            picture.fill(Qt::red);
            t.setTabIcon(4, QIcon(picture));
        });
        QTest::newRow("a larger font in the sheet") << Change([](QTabWidget &t) {
            t.setStyleSheet(t.styleSheet() + QStringLiteral("QTabBar::tab { font-size: 16px; }"));
        });
        QTest::newRow("the bar's own font") << Change([](QTabWidget &t) {
            QFont font = t.tabBar()->font();
            font.setPixelSize(22);
            t.tabBar()->setFont(font);
        });
        QTest::newRow("right to left") << Change([](QTabWidget &t) { t.setLayoutDirection(Qt::RightToLeft); });
    }

    void tabsTakeQtsOwnSizes()
    {
        QFETCH(Change, change);
        {
            QTabWidget plain;
            MeasuredTabWidget measured;
            for (QTabWidget *tabs : {&plain, static_cast<QTabWidget *>(&measured)}) {
                fill(*tabs);
                tabs->show();
                QVERIFY(QTest::qWaitForWindowExposed(tabs));
                change(*tabs);
                QCoreApplication::processEvents();
            }
            QCOMPARE(tabSizes(measured), tabSizes(plain));
        }
        InWindow plain;
        InWindow measured;
        QVERIFY(plain.make<QTabWidget>());
        QVERIFY(measured.make<MeasuredTabWidget>());
        for (QTabWidget *tabs : {plain.tabs, measured.tabs}) {
            change(*tabs);
            QCoreApplication::processEvents();
        }
        QCOMPARE(tabSizes(*measured.tabs), tabSizes(*plain.tabs));
    }

    void layingOutAgainMeasuresNothingAgain()
    {
        MeasuredTabWidget tabs;
        fill(tabs);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        const int measured = tabs.tabsMeasured();
        QVERIFY(measured > 0);
        // Every tab added asked Qt for every tab's size; each was measured
        // only as each new tab changed which one was last.
        QVERIFY2(measured <= 3 * kTitles.size(), qPrintable(QString::number(measured)));
        for (int width : {400, 700, 1100}) {
            tabs.resize(width, 200);
            tabs.tabBar()->updateGeometry();
            QCoreApplication::processEvents();
            (void)tabs.tabBar()->sizeHint();
            (void)tabs.tabBar()->minimumSizeHint();
        }
        QCOMPARE(tabs.tabsMeasured(), measured);
        // A new text is measured, and only that tab (its shortest form too,
        // where the style elides).
        tabs.setTabText(5, QStringLiteral("긴 제목의 탭"));
        QCoreApplication::processEvents();
        QVERIFY2(tabs.tabsMeasured() > measured && tabs.tabsMeasured() <= measured + 2,
                 qPrintable(QString::number(tabs.tabsMeasured() - measured)));
    }
};

QUENLARK_TEST_MAIN(TestMeasuredTabWidget)
#include "tst_measuredtabwidget.moc"
