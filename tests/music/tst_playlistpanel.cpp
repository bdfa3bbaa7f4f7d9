// Music playlist panel: the search narrows the rows, and a chosen row is
// reported by its place in the whole list.
#include "music/PlaylistPanel.h"
#include "support/TestEnv.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>

class TestPlaylistPanel : public QObject
{
    Q_OBJECT

    static QStringList visibleRows(PlaylistPanel &panel)
    {
        auto *list = panel.findChild<QListWidget *>(QStringLiteral("playlistRows"));
        QStringList rows;
        for (int i = 0; i < list->count(); ++i) {
            if (!list->item(i)->isHidden())
                rows << list->item(i)->text();
        }
        return rows;
    }

private Q_SLOTS:
    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("case ignored") << "ab" << QStringList{"Abc", "cAB"};
        QTest::newRow("no match") << "zz" << QStringList{};
        QTest::newRow("empty shows all") << "" << QStringList{"Abc", "Xyz", "cAB", "한글 노래"};
        QTest::newRow("korean") << "노래" << QStringList{"한글 노래"};
    }

    void filter()
    {
        QFETCH(QString, search);
        PlaylistPanel panel;
        panel.setRows({"Abc", "Xyz", "cAB", "한글 노래"}, 0);
        panel.findChild<QLineEdit *>(QStringLiteral("playlistSearch"))->setText(search);
        QTEST(visibleRows(panel), "visible");
        // New rows keep the search applied; clearing it shows them all.
        panel.setRows({"Abc", "Xyz"}, -1);
        panel.findChild<QLineEdit *>(QStringLiteral("playlistSearch"))->clear();
        QCOMPARE(visibleRows(panel), (QStringList{"Abc", "Xyz"}));
    }

    void chosenRowKeepsItsPlace()
    {
        PlaylistPanel panel;
        panel.resize(300, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.setRows({"one", "two", "three"}, 0);
        panel.findChild<QLineEdit *>(QStringLiteral("playlistSearch"))->setText(QStringLiteral("thr"));
        QSignalSpy selected(&panel, &PlaylistPanel::trackSelected);
        auto *list = panel.findChild<QListWidget *>(QStringLiteral("playlistRows"));
        const QRect rect = list->visualItemRect(list->item(2));
        QVERIFY(rect.isValid());
        // A double-click as the window system delivers it: press, release,
        // then the second press as a double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 2);
    }
};

QUENLARK_TEST_MAIN(TestPlaylistPanel)
#include "tst_playlistpanel.moc"
