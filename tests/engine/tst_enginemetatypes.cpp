/*
 * Checks that registerEngineMetaTypes makes the engine's objects and queue types known to Qt's
 * meta-type system by name. Each object is built from its name alone and then destroyed through
 * the same QMetaType. The Settings object is expected to own exactly one QSettings child, under
 * the player's organisation and application names.
 */
#include "engine/AudioSettings.h"
#include "engine/EngineMetaTypes.h"
#include "engine/PlaybackQueue.h"
#include "engine/Settings.h"
#include "engine/SubtitleManager.h"
#include "support/TestEnv.h"

#include <QMetaType>
#include <QSettings>

class TestEngineMetaTypes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Registration has to run before any test looks a type up, since QMetaType::fromName finds
    // only registered names.
    void initTestCase() { registerEngineMetaTypes(); }

    void shellsAreCreatedByName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Settings") << QByteArray("Settings");
        QTest::newRow("AudioSettings") << QByteArray("AudioSettings");
        QTest::newRow("SubtitleManager") << QByteArray("SubtitleManager");
    }
    void shellsAreCreatedByName()
    {
        QFETCH(QByteArray, name);
        const QMetaType type = QMetaType::fromName(name);
        QVERIFY(type.isValid());
        // create() builds a default-constructed object with no arguments, so each type must be
        // constructible that way.
        void *object = type.create();
        QVERIFY(object);
        // The class name must equal the lookup name, so a name registered for the wrong class
        // fails here.
        QCOMPARE(static_cast<QObject *>(object)->metaObject()->className(), name.constData());
        type.destroy(object);
    }

    void settingsShellOpensThePlayerStore()
    {
        Settings settings;
        const QList<QSettings *> stores = settings.findChildren<QSettings *>();
        QCOMPARE(stores.size(), 1);
        QCOMPARE(stores.first()->organizationName(), QStringLiteral("Quenlark"));
        QCOMPARE(stores.first()->applicationName(), QStringLiteral("QuenlarkPlayer"));
    }

    void queueTypesAreRegistered()
    {
        for (const char *name : {"PlaybackQueue::Entry", "QList<PlaybackQueue::Entry>",
                                 "PlaybackQueue::RepeatMode"})
            QVERIFY2(QMetaType::fromName(name).isValid(), name);
        // The list type found by name must be the same type as the compiled one, not merely some
        // valid type.
        QCOMPARE(QMetaType::fromName("QList<PlaybackQueue::Entry>"),
                 QMetaType::fromType<QList<PlaybackQueue::Entry>>());
    }
};

QUENLARK_TEST_MAIN(TestEngineMetaTypes)
#include "tst_enginemetatypes.moc"
