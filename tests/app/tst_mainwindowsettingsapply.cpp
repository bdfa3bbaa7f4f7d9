// The settings dialog over the real window and libmpv: 확인 sends the engine
// only what the user changed in the dialog, so a song keeps its place and the
// decoder the music view chose, the volume stays where the keys put it, and
// the scaling and decoding the player chose for this machine stay. Every view
// with a volume slider shows the engine's volume.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "kit/ClickSeekSlider.h"
#include "music/MusicWidget.h"
#include "player/CompactPlayerWidget.h"
#include "settings/SettingsDialog.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

// 20 s of tone with a cover picture: a song the music view shows with its cover.
QString songWithCover()
{
    const QString cover = MediaFixtures::solidPicture(300, 300, QStringLiteral("png"));
    if (cover.isEmpty())
        return {};
    return MediaFixtures::make(
        QStringLiteral("song-with-cover.mp3"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=20"), QStringLiteral("-i"), cover,
         QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1"),
         QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-c:v"), QStringLiteral("copy"),
         QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")});
}

// The libmpv settings the dialog's pages are about.
const QStringList kEngineSettings{
    QStringLiteral("hwdec"),        QStringLiteral("volume"),        QStringLiteral("scale"),
    QStringLiteral("dscale"),       QStringLiteral("cscale"),        QStringLiteral("deband"),
    QStringLiteral("deband-iterations"), QStringLiteral("tone-mapping"), QStringLiteral("interpolation"),
    QStringLiteral("video-sync"),   QStringLiteral("sub-auto"),      QStringLiteral("sub-font-size")};

QVariantMap readSettings(MpvCore *core)
{
    QVariantMap values;
    for (const QString &name : kEngineSettings)
        values.insert(name, core->property(name));
    return values;
}

// The volume slider of the dialog's audio page (the one reaching 200).
QSlider *dialogVolumeSlider(QDialog *dialog)
{
    for (QSlider *slider : dialog->findChildren<QSlider *>())
        if (slider->maximum() == MpvCore::MaxVolume)
            return slider;
    return nullptr;
}

// Opens the settings dialog with F5 and runs `inDialog` in it; the dialog
// is closed afterwards if `inDialog` has not closed it.
void runSettingsDialog(MainWindow *window, const std::function<void(SettingsDialog *)> &inDialog)
{
    bool ran = false;
    QTimer::singleShot(0, window, [&] {
        auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        const auto closeDialog = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        inDialog(dialog);
        ran = true;
    });
    QTest::keyClick(window, Qt::Key_F5);
    QVERIFY(ran);
}

} // namespace

class TestMainWindowSettingsApply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { quenlark::test::clearPlayerStores(); }

    // 확인 with nothing changed leaves libmpv as it was: the decoder (the
    // music view's software decoding of the cover; the player's choice for
    // software OpenGL), the scaling, the volume set with ↓, and the place in
    // the song.
    void okWithNothingChangedLeavesTheEngineAlone_data()
    {
        QTest::addColumn<QString>("media");   // "song" (with a cover, in the music view) or "video"
        QTest::addColumn<int>("volumeDown");  // ↓ presses before the dialog (5 each)
        QTest::addColumn<double>("playFrom"); // seconds into the song; 0: the video loops
        QTest::newRow("song with a cover, 0:08 in") << "song" << 0 << 8.0;
        QTest::newRow("song at volume 85") << "song" << 3 << 8.0;
        QTest::newRow("video as the player started it") << "video" << 0 << 0.0;
        QTest::newRow("video at volume 85") << "video" << 3 << 0.0;
    }

    void okWithNothingChangedLeavesTheEngineAlone()
    {
        QFETCH(QString, media);
        QFETCH(int, volumeDown);
        QFETCH(double, playFrom);
        const QString file = media == QLatin1String("song") ? songWithCover() : MediaFixtures::clip();
        QVERIFY(!file.isEmpty());
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        QVERIFY(fixture.openAndWaitLoaded({file}));
        QCOMPARE(window->isMusicMode(), media == QLatin1String("song"));
        if (playFrom > 0) {
            core->seek(playFrom, false);
            QTRY_VERIFY_WITH_TIMEOUT(core->announcedPosition() >= playFrom, quenlark::test::kEventPatienceMs);
        } else {
            core->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        }
        QTRY_VERIFY(!core->isPaused());
        for (int i = 0; i < volumeDown; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(core->volume(), 100 - 5 * volumeDown);
        const QVariantMap before = readSettings(core);
        const double placeBefore = core->position();
        QSignalSpy places(core, &MpvCore::positionChanged);

        runSettingsDialog(window, [&](SettingsDialog *dialog) {
            // The dialog shows the volume the engine plays at.
            QSlider *volume = dialogVolumeSlider(dialog);
            QVERIFY(volume);
            QCOMPARE(volume->value(), 100 - 5 * volumeDown);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        });

        const QVariantMap after = readSettings(core);
        for (const QString &name : kEngineSettings)
            QVERIFY2(after.value(name) == before.value(name),
                     qPrintable(QStringLiteral("%1: %2 → %3")
                                    .arg(name, before.value(name).toString(), after.value(name).toString())));
        if (playFrom > 0) {
            // The song plays on from where it was: half a second later, no
            // position on the way was before it.
            QTRY_VERIFY_WITH_TIMEOUT(core->announcedPosition() >= placeBefore + 0.5, quenlark::test::kEventPatienceMs);
            for (const QList<QVariant> &place : std::as_const(places))
                QVERIFY2(place.first().toDouble() >= placeBefore - 0.3,
                         qPrintable(QStringLiteral("%1 after %2").arg(place.first().toDouble()).arg(placeBefore)));
        }
    }

    // What the user does change in the dialog reaches libmpv, and only it:
    // 적용 sends the new scaler, then 확인 (nothing more changed) sends nothing
    // again; the decoder stays the player's.
    void aChangeMadeInTheDialogIsWhatIsSent()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        const QVariant hwdec = core->property(QStringLiteral("hwdec"));
        runSettingsDialog(fixture.window(), [&](SettingsDialog *dialog) {
            QComboBox *scaler = nullptr;
            for (QComboBox *combo : dialog->findChildren<QComboBox *>())
                if (combo->findText(QStringLiteral("ewa_lanczossharp")) >= 0)
                    scaler = combo;
            QVERIFY(scaler);
            scaler->setCurrentText(QStringLiteral("lanczos"));
            dialogVolumeSlider(dialog)->setValue(60);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnApply")), Qt::LeftButton);
            QCOMPARE(core->property(QStringLiteral("scale")).toString(), QStringLiteral("lanczos"));
            QTRY_COMPARE(core->volume(), 60);
            // Changed elsewhere meanwhile (the keys): 확인 leaves it.
            core->setVolume(55);
            core->setProperty(QStringLiteral("scale"), QStringLiteral("bilinear"));
            QTRY_COMPARE(core->volume(), 55);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        });
        QCOMPARE(core->property(QStringLiteral("scale")).toString(), QStringLiteral("bilinear"));
        QCOMPARE(core->volume(), 55);
        QCOMPARE(core->property(QStringLiteral("hwdec")), hwdec);
    }

    // The compact player's slider shows the engine's volume: at opening, and
    // as it changes; moved by the user, it sets it.
    void compactPlayerShowsTheEngineVolume()
    {
        const QString song = songWithCover();
        QVERIFY(!song.isEmpty());
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        QVERIFY(fixture.openAndWaitLoaded({song}));
        QVERIFY(window->isMusicMode());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(core->volume(), 85);

        window->toggleCompactPlayer();
        auto *compact = window->findChild<CompactPlayerWidget *>();
        if (!compact) // a window of its own
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *candidate = qobject_cast<CompactPlayerWidget *>(top))
                    compact = candidate;
        QVERIFY(compact);
        QSlider *volume = nullptr;
        for (QSlider *slider : compact->findChildren<QSlider *>())
            if (!qobject_cast<ClickSeekSlider *>(slider))
                volume = slider;
        QVERIFY(volume);
        QCOMPARE(volume->value(), 85);

        core->setVolume(70); // the remote control, a key
        QTRY_COMPARE(volume->value(), 70);
        QCOMPARE(core->volume(), 70); // shown, not sent back

        volume->setValue(60);
        QTRY_COMPARE(core->volume(), 60);
        window->toggleCompactPlayer();
    }
};

QUENLARK_TEST_MAIN(TestMainWindowSettingsApply)
#include "tst_mainwindowsettingsapply.moc"
