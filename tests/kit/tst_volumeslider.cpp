#include "engine/MpvCore.h"
#include "kit/VolumeSlider.h"
#include "support/HeadlessEngine.h"
#include "support/TestEnv.h"

#include <QSlider>
#include <QWidget>

// The views' volume slider and the engine agree on the loudest volume.
class TestVolumeSlider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    void everyValueOfTheSliderIsPlayable()
    {
        QWidget parent;
        QSlider *slider = makeVolumeSlider(QStringLiteral("volume"), 94, MpvCore::MaxVolume, &parent);
        QCOMPARE(slider->parent(), &parent);
        QCOMPARE(slider->objectName(), QStringLiteral("volume"));
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->value(), 100);
        QVERIFY(slider->maximum() > 130);
        QCOMPARE(slider->focusPolicy(), Qt::NoFocus);

        // libmpv clamps the volume to its "volume-max" wherever it steps it
        // (its own ceiling is 130): the engine's is the slider's top.
        MpvCore core;
        QVERIFY(core.initialize(0));
        QCOMPARE(quenlark::test::mpvText(core, "volume-max").toDouble(), double(slider->maximum()));
        core.setVolume(slider->maximum());
        quenlark::test::settleEngine(core);
        QCOMPARE(quenlark::test::mpvText(core, "volume").toDouble(), double(slider->maximum()));
    }
};

QUENLARK_TEST_MAIN(TestVolumeSlider)
#include "tst_volumeslider.moc"
