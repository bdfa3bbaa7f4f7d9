// Equaliser panel: what a preset, a reset and the user's own preset report,
// and what is stored.
#include "base/SettingsStores.h"
#include "music/EqPanel.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

// Reaches the panel's parts by object name and watches eqChanged, whose first argument is the full
// list of ten gains.
class TestEqPanel : public QObject
{
    Q_OBJECT

    static QList<double> gainsOf(const QSignalSpy &spy, qsizetype i)
    {
        // First argument of emission i, as a list of decibel gains.
        return spy.at(i).at(0).value<QList<double>>();
    }

    static QPushButton *button(EqPanel &panel, const char *name)
    {
        // Returns null when no button has that object name.
        return panel.findChild<QPushButton *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    // Runs before every test, so a preset saved in one test cannot reach the next.
    void init() { quenlark::test::clearPlayerStores(); }

    void presetEmissions()
    {
        EqPanel panel;
        QSignalSpy changed(&panel, &EqPanel::eqChanged);
        button(panel, "eqPreset2")->click(); // "Bass Boost" from flat
        // One emission per band that moves: Bass Boost has four bands off zero. The first emission
        // carries only band 0 changed, so each emission is the whole list as it stands at that
        // band.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(gainsOf(changed, 0), (QList<double>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(gainsOf(changed, 3), (QList<double>{5, 4, 3, 1, 0, 0, 0, 0, 0, 0}));
        button(panel, "eqPreset2")->click(); // the same preset again
        // No band changes, so nothing is emitted.
        QCOMPARE(changed.count(), 4);

        // Half a decibel below zero: slider -5, label without a plus.
        button(panel, "eqPreset1")->click(); // "Audiophile"
        // Sliders count tenths of a decibel: -5 is -0.5 dB.
        QCOMPARE(panel.findChild<QSlider *>(QStringLiteral("eqBand4"))->value(), -5);
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("eqValue4"))->text(), QStringLiteral("-0.5"));
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("eqValue9"))->text(), QStringLiteral("+1.5"));
        QCOMPARE(panel.gains(), EqPanel::presetGains().at(1));

        // Reset goes back to flat: every band that moved reports once.
        changed.clear();
        button(panel, "eqReset")->click();
        QCOMPARE(changed.count(), 7); // the seven bands of "Audiophile" off zero
        QCOMPARE(changed.last().at(0).value<QList<double>>(), QList<double>(10, 0.0));
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("eqValue0"))->text(), QStringLiteral("+0.0"));
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("eqValue6"))->text(), QStringLiteral("0"));
        // Rows outside the preset table change nothing and emit nothing.
        panel.applyPreset(7); // no such row
        panel.applyPreset(-1);
        QCOMPARE(changed.count(), 7);
    }

    void userPresetRoundTrip()
    {
        EqPanel panel;
        // A 10 ms notice keeps the wait for the button text below short.
        panel.setTiming({.savedNoticeMs = 10});
        panel.applyPreset(5); // "Rock"
        // -37 is -3.7 dB on band 5, off the Rock preset.
        panel.findChild<QSlider *>(QStringLiteral("eqBand5"))->setValue(-37);
        const QList<double> saved = panel.gains();
        QSignalSpy changed(&panel, &EqPanel::eqChanged);

        button(panel, "eqSave")->click();
        QCOMPARE(button(panel, "eqSave")->text(), QStringLiteral("✓ 저장됨"));
        QTRY_COMPARE_WITH_TIMEOUT(button(panel, "eqSave")->text(), QStringLiteral("프리셋 저장"), quenlark::test::kEventPatienceMs);
        button(panel, "eqLoad")->click(); // unchanged sliders: nothing to report
        QCOMPARE(changed.count(), 0);

        // A new panel (the next run) gets the same gains back.
        EqPanel next;
        QSignalSpy nextChanged(&next, &EqPanel::eqChanged);
        // The new panel reads the saved gains back from the settings store.
        button(next, "eqLoad")->click();
        QCOMPARE(next.gains(), saved);
        QCOMPARE(nextChanged.last().at(0).value<QList<double>>(), saved);
    }

    void storedPresetOfWrongShape_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QList<double>>("expected");
        const QList<double> flat(10, 0.0);
        QVariantList nine;
        for (int i = 0; i < 9; ++i)
            nine << 3.0;
        QVariantList eleven = nine + QVariantList{3.0, 3.0};
        // The first two are past the ±12 dB limit; 1.25, 1.35 and -1.25 round to one decimal, away
        // from zero.
        QVariantList loud{40.0, -40.0, 1.25, 1.35, 0, 0, 0, 0, 0, -1.25};
        // A list of the wrong length, or no list at all, loads as flat.
        QTest::newRow("nine values") << QVariant(nine) << flat;
        QTest::newRow("eleven values") << QVariant(eleven) << flat;
        QTest::newRow("not a list") << QVariant(QStringLiteral("loud")) << flat;
        QTest::newRow("out of range, rounded halves away from zero")
            << QVariant(loud) << QList<double>{12, -12, 1.3, 1.4, 0, 0, 0, 0, 0, -1.3};
    }

    void storedPresetOfWrongShape()
    {
        QFETCH(QVariant, stored);
        QFETCH(QList<double>, expected);
        // Written straight to the store before the panel is made, as a previous run would have
        // left it.
        SettingsStores::player().setValue(QStringLiteral("eq/user_preset"), stored);
        EqPanel panel;
        button(panel, "eqLoad")->click();
        QCOMPARE(panel.gains(), expected);
    }
};

QUENLARK_TEST_MAIN(TestEqPanel)
#include "tst_eqpanel.moc"
