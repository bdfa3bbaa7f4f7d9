// Catalogue page: what the main window pushes in and what the page asks for.
#include "music/OriginalsWidget.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

class TestOriginalsWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PlaybackQueue::registerMetaTypes(); }

    void repeatButtonFollowsTheQueue()
    {
        OriginalsWidget w;
        auto *repeat = w.findChild<QPushButton *>(QStringLiteral("originalsRepeat"));
        QSignalSpy asked(&w, &OriginalsWidget::repeatModeRequested);
        QCOMPARE(repeat->text(), QStringLiteral("🔁 반복 끔"));

        repeat->click();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).value<PlaybackQueue::RepeatMode>(), PlaybackQueue::RepeatAll);
        // The page changes only when the main window confirms.
        QCOMPARE(repeat->text(), QStringLiteral("🔁 반복 끔"));

        w.setRepeatMode(1);
        QCOMPARE(repeat->text(), QStringLiteral("🔁 전체 반복"));
        w.setRepeatMode(2);
        QCOMPARE(repeat->text(), QStringLiteral("🔂 한 곡 반복"));
        repeat->click();
        QCOMPARE(asked.at(1).at(0).value<PlaybackQueue::RepeatMode>(), PlaybackQueue::RepeatOff);
        w.setRepeatMode(7);
        QCOMPARE(repeat->text(), QStringLiteral("🔁 반복 끔"));
    }

    void savedPlaylistsKeepTheChoice()
    {
        OriginalsWidget w;
        auto *box = w.findChild<QComboBox *>(QStringLiteral("originalsSavedPlaylists"));
        auto *play = w.findChild<QPushButton *>(QStringLiteral("originalsLoadSaved"));
        auto *remove = w.findChild<QPushButton *>(QStringLiteral("originalsDeleteSaved"));
        QSignalSpy load(&w, &OriginalsWidget::loadSavedPlaylistRequested);
        QSignalSpy del(&w, &OriginalsWidget::deleteSavedPlaylistRequested);

        w.setSavedPlaylists({QStringLiteral("아침"), QStringLiteral("저녁")});
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(0), QStringLiteral("내 재생목록 선택"));
        play->click(); // placeholder chosen: nothing is asked
        remove->click();
        QCOMPARE(load.count() + del.count(), 0);

        box->setCurrentIndex(2);
        w.setSavedPlaylists({QStringLiteral("새 목록"), QStringLiteral("아침"), QStringLiteral("저녁")});
        QCOMPARE(box->currentText(), QStringLiteral("저녁"));
        play->click();
        QCOMPARE(load.count(), 1);
        QCOMPARE(load.at(0).at(0).toString(), QStringLiteral("저녁"));
        remove->click();
        QCOMPARE(del.at(0).at(0).toString(), QStringLiteral("저녁"));

        w.setSavedPlaylists({QStringLiteral("아침")}); // the chosen one is gone
        QCOMPARE(box->currentIndex(), 0);
    }
};

QUENLARK_TEST_MAIN(TestOriginalsWidget)
#include "tst_originalswidget.moc"
