// Shortcut page and the key table: the twenty actions, loading and saving
// custom keys in the account store, key capture, and conflicts refused.
#include "base/SettingsStores.h"
#include "engine/KeyBindings.h"
#include "settings/ShortcutConfigWidget.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>

class TestShortcutConfig : public QObject
{
    Q_OBJECT

    static void clearStore()
    {
        QSettings s = SettingsStores::account();
        s.clear();
        s.sync();
    }

    static int indexOf(const ShortcutConfigWidget &w, const QString &id)
    {
        for (int i = 0; i < w.entries().size(); ++i) {
            if (w.entries().at(i).id == id)
                return i;
        }
        return -1;
    }

    static QString storedKey(const QString &id)
    {
        QSettings s = SettingsStores::account();
        return s.value(QStringLiteral("shortcuts/") + id).toString();
    }

private Q_SLOTS:
    void init() { clearStore(); }

    void defaultsInOrder_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        const struct { const char *id; const char *label; const char *key; } table[] = {
            {"play_pause", "재생 / 일시정지", "Space"},
            {"seek_back5", "5초 뒤로", "Left"},
            {"seek_fwd5", "5초 앞으로", "Right"},
            {"seek_back60", "60초 뒤로", "Shift+Left"},
            {"seek_fwd60", "60초 앞으로", "Shift+Right"},
            {"vol_up", "볼륨 +5", "Up"},
            {"vol_down", "볼륨 -5", "Down"},
            {"fullscreen", "전체화면 토글", "F"},
            {"mute", "음소거", "M"},
            {"pro_panel", "전문 기능 패널", "P"},
            {"screenshot", "스크린샷", "S"},
            {"open_file", "파일 열기", "Ctrl+O"},
            {"open_url", "URL 열기", "Ctrl+U"},
            {"settings", "설정", "F5"},
            {"shortcut_help", "단축키 도움말", "?"},
            {"playlist_prev", "이전 곡", "PgUp"},
            {"playlist_next", "다음 곡", "PgDown"},
            {"speed_up", "재생 속도 +0.1x", "]"},
            {"speed_down", "재생 속도 -0.1x", "["},
            {"screen_record", "화면 녹화 시작/중지", "Ctrl+Shift+R"},
        };
        int row = 0;
        for (const auto &e : table) {
            QTest::newRow(e.id) << row++ << QString::fromUtf8(e.id) << QString::fromUtf8(e.label)
                                << QString::fromUtf8(e.key);
        }
    }

    void defaultsInOrder()
    {
        QFETCH(int, row);
        ShortcutConfigWidget w;
        QCOMPARE(w.entries().size(), 20);
        const ShortcutEntry &e = w.entries().at(row);
        QTEST(e.id, "id");
        QTEST(e.label, "label");
        QTEST(e.defaultKey.toString(QKeySequence::PortableText), "key");
        QVERIFY(e.key.isEmpty());
        QCOMPARE(e.effectiveKey(), e.defaultKey);
    }

    void customKeysAreLoaded()
    {
        {
            QSettings s = SettingsStores::account();
            s.setValue(QStringLiteral("shortcuts/screenshot"), QStringLiteral("F2"));
            s.setValue(QStringLiteral("shortcuts/play_pause"), QString()); // empty keeps the default
            s.setValue(QStringLiteral("shortcuts/speed_up"), QStringLiteral("Ctrl+Alt+K"));
            s.setValue(QStringLiteral("shortcuts/unknown_action"), QStringLiteral("F9"));
            s.sync();
        }
        ShortcutConfigWidget w;
        const auto &entries = w.entries();
        QCOMPARE(entries.size(), 20);
        const ShortcutEntry &shot = entries.at(indexOf(w, QStringLiteral("screenshot")));
        QCOMPARE(shot.key, QKeySequence(Qt::Key_F2));
        QCOMPARE(shot.effectiveKey(), QKeySequence(Qt::Key_F2));
        QCOMPARE(shot.defaultKey, QKeySequence(Qt::Key_S));
        QCOMPARE(entries.at(indexOf(w, QStringLiteral("speed_up"))).key,
                 QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
        const ShortcutEntry &play = entries.at(indexOf(w, QStringLiteral("play_pause")));
        QVERIFY(play.key.isEmpty());
        QCOMPARE(play.effectiveKey(), QKeySequence(Qt::Key_Space));

        // The table shows custom keys in the accent colour and defaults in grey.
        auto *table = w.findChild<QTableWidget *>(QStringLiteral("shortcutTable"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 20);
        const int shotRow = indexOf(w, QStringLiteral("screenshot"));
        QCOMPARE(table->item(shotRow, 1)->text(), QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText));
        QCOMPARE(table->item(shotRow, 1)->foreground().color(), QColor(0, 200, 180));
        QCOMPARE(table->item(0, 1)->foreground().color(), QColor(136, 136, 136));
    }

    void captureSaveAndReload()
    {
        ShortcutConfigWidget w;
        QSignalSpy changed(&w, &ShortcutConfigWidget::shortcutsChanged);
        const int row = indexOf(w, QStringLiteral("screenshot"));
        auto *status = w.findChild<QLabel *>(QStringLiteral("lblStatus"));

        w.onCellDoubleClicked(row, 2); // any column starts capturing that row
        QTest::keyClick(&w, Qt::Key_Shift, Qt::ShiftModifier); // a modifier alone keeps waiting
        QVERIFY(w.entries().at(row).key.isEmpty());
        QTest::keyClick(&w, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(w.entries().at(row).key, QKeySequence(Qt::SHIFT | Qt::Key_F3));
        QCOMPARE(changed.count(), 0); // nothing is stored before Save
        // The page says what happened: the key acts now, Save keeps it.
        QCOMPARE(status->text(), QStringLiteral("'스크린샷' 단축키가 '%1'로 변경되었습니다. 바로 적용되며, 저장 버튼을 "
                                                "누르면 다음 실행에도 유지됩니다.")
                                     .arg(QKeySequence(Qt::SHIFT | Qt::Key_F3).toString(QKeySequence::NativeText)));
        QVERIFY(storedKey(QStringLiteral("screenshot")).isEmpty());

        w.saveSettings();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(status->text(), QStringLiteral("✅ 단축키 저장 완료. 다음 실행에도 그대로 적용됩니다."));
        QCOMPARE(storedKey(QStringLiteral("screenshot")), QStringLiteral("Shift+F3"));
        {
            QSettings s = SettingsStores::account();
            s.beginGroup(QStringLiteral("shortcuts"));
            QCOMPARE(s.childKeys(), QStringList{QStringLiteral("screenshot")});
        }

        ShortcutConfigWidget reloaded;
        QCOMPARE(reloaded.entries().at(row).key, QKeySequence(Qt::SHIFT | Qt::Key_F3));

        reloaded.resetAll();
        reloaded.saveSettings();
        QSettings s = SettingsStores::account();
        s.beginGroup(QStringLiteral("shortcuts"));
        QVERIFY(s.childKeys().isEmpty());
    }

    void escapeCancelsAndDeleteRestoresDefault()
    {
        {
            QSettings s = SettingsStores::account();
            s.setValue(QStringLiteral("shortcuts/mute"), QStringLiteral("Ctrl+M"));
        }
        ShortcutConfigWidget w;
        const int row = indexOf(w, QStringLiteral("mute"));
        QCOMPARE(w.entries().at(row).key, QKeySequence(Qt::CTRL | Qt::Key_M));

        w.onCellDoubleClicked(row, 0);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(w.entries().at(row).key, QKeySequence(Qt::CTRL | Qt::Key_M));
        // No longer capturing: a further key changes nothing.
        QTest::keyClick(&w, Qt::Key_F7);
        QCOMPARE(w.entries().at(row).key, QKeySequence(Qt::CTRL | Qt::Key_M));

        w.onCellDoubleClicked(row, 1);
        QTest::keyClick(&w, Qt::Key_Delete);
        QVERIFY(w.entries().at(row).key.isEmpty());
        QCOMPARE(w.entries().at(row).effectiveKey(), QKeySequence(Qt::Key_M));

        w.onCellDoubleClicked(-1, 0);
        w.onCellDoubleClicked(20, 0);
        QTest::keyClick(&w, Qt::Key_F7);
        QVERIFY(w.entries().at(row).key.isEmpty());
    }

    void keypadKeyKeepsKeypadModifier()
    {
        ShortcutConfigWidget w;
        w.onCellDoubleClicked(0, 0);
        QTest::keyClick(&w, Qt::Key_5, Qt::KeypadModifier);
        QCOMPARE(w.entries().at(0).key, QKeySequence(Qt::KeypadModifier | Qt::Key_5));
        w.saveSettings();
        ShortcutConfigWidget reloaded;
        QCOMPARE(reloaded.entries().at(0).key, QKeySequence(Qt::KeypadModifier | Qt::Key_5));
    }

    void doubleClickOnAnotherRowSwitchesCapture()
    {
        ShortcutConfigWidget w;
        auto *table = w.findChild<QTableWidget *>();
        const int first = indexOf(w, QStringLiteral("mute"));
        const int second = indexOf(w, QStringLiteral("fullscreen"));
        w.onCellDoubleClicked(first, 1);
        QCOMPARE(table->item(first, 1)->text(), QStringLiteral("키를 누르세요..."));
        w.onCellDoubleClicked(second, 0);
        // The first row no longer waits and shows its key again.
        QCOMPARE(table->item(first, 1)->text(), QKeySequence(Qt::Key_M).toString(QKeySequence::NativeText));
        QCOMPARE(table->item(second, 1)->text(), QStringLiteral("키를 누르세요..."));
        QTest::keyClick(&w, Qt::Key_F9);
        QVERIFY(w.entries().at(first).key.isEmpty());
        QCOMPARE(w.entries().at(second).key, QKeySequence(Qt::Key_F9));
    }

    void keyEqualToDefaultIsStoredAsCustom()
    {
        ShortcutConfigWidget w;
        auto *table = w.findChild<QTableWidget *>();
        const int row = indexOf(w, QStringLiteral("mute"));
        w.onCellDoubleClicked(row, 0);
        QTest::keyClick(&w, Qt::Key_M);
        QCOMPARE(w.entries().at(row).key, QKeySequence(Qt::Key_M));
        QCOMPARE(table->item(row, 1)->foreground().color(), QColor(0, 200, 180));
        w.saveSettings();
        QCOMPARE(storedKey(QStringLiteral("mute")), QStringLiteral("M"));
    }

    // A key that another action or a fixed key answers to is refused, and
    // the row keeps waiting for another key: one key never does two things.
    void conflictIsRefusedUntilResolved_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("usedBy");
        QTest::newRow("another action's key") << int(Qt::Key_Space) << 0 << QStringLiteral("재생 / 일시정지");
        QTest::newRow("typed with Shift") << int(Qt::Key_Question) << int(Qt::ShiftModifier)
                                          << QStringLiteral("단축키 도움말");
        QTest::newRow("fixed key") << int(Qt::Key_X) << 0 << QStringLiteral("셔플 토글");
        QTest::newRow("fixed key with modifier") << int(Qt::Key_S) << int(Qt::ControlModifier)
                                                 << QStringLiteral("화면 캡처 저장");
        QTest::newRow("second key of an action's line") << int(Qt::Key_F11) << 0 << QStringLiteral("전체화면 토글");
        // The built-in key of the action itself: S stops.
        QTest::newRow("its own built-in key, which stops") << int(Qt::Key_S) << 0 << QStringLiteral("정지");
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << QStringLiteral("5분 뒤로");
        QTest::newRow("bracket") << int(Qt::Key_BracketRight) << 0 << QStringLiteral("다음 챕터");
        QTest::newRow("ctrl+shift+R") << int(Qt::Key_R) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << QStringLiteral("반복 모드 토글");
    }

    void conflictIsRefusedUntilResolved()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, usedBy);
        ShortcutConfigWidget w;
        auto *status = w.findChild<QLabel *>(QStringLiteral("lblStatus"));
        auto *table = w.findChild<QTableWidget *>();
        const int row = indexOf(w, QStringLiteral("screenshot"));
        w.onCellDoubleClicked(row, 0);
        QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(w.entries().at(row).key.isEmpty());
        QCOMPARE(w.entries().at(row).effectiveKey(), QKeySequence(Qt::Key_S));
        const QString keyText = QKeySequence(KeyBindings::normalised(
                                                 QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))))
                                    .toString(QKeySequence::NativeText);
        QCOMPARE(status->text(), QStringLiteral("⚠ '%1' 키는 이미 '%2'에 사용 중입니다. 다른 키를 누르세요 (ESC: 취소).")
                                     .arg(keyText, usedBy));
        // Still waiting: a free key is taken.
        QCOMPARE(table->item(row, 1)->text(), QStringLiteral("키를 누르세요..."));
        QTest::keyClick(&w, Qt::Key_F8);
        QCOMPARE(w.entries().at(row).key, QKeySequence(Qt::Key_F8));
        QVERIFY(!status->text().contains(QStringLiteral("⚠")));
    }

    // S, PageUp, PageDown, [, ] and Ctrl+Shift+R keep their fixed meaning:
    // the actions listed with them have no key until the user gives one, and
    // the page says what the built-in key does. Ctrl+U and F5 mean nothing
    // else and act for their actions.
    void actionsWhoseKeyHasAFixedMeaning_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("builtIn");
        QTest::addColumn<QString>("meaning"); // empty: the built-in key acts for the action
        QTest::newRow("screenshot") << "screenshot" << "S" << "정지";
        QTest::newRow("playlist_prev") << "playlist_prev" << "PgUp" << "5분 뒤로";
        QTest::newRow("playlist_next") << "playlist_next" << "PgDown" << "5분 앞으로";
        QTest::newRow("speed_down") << "speed_down" << "[" << "이전 챕터";
        QTest::newRow("speed_up") << "speed_up" << "]" << "다음 챕터";
        QTest::newRow("screen_record") << "screen_record" << "Ctrl+Shift+R" << "반복 모드 토글";
        QTest::newRow("open_url") << "open_url" << "Ctrl+U" << "";
        QTest::newRow("settings") << "settings" << "F5" << "";
        QTest::newRow("mute") << "mute" << "M" << "";
    }

    void actionsWhoseKeyHasAFixedMeaning()
    {
        QFETCH(QString, id);
        QFETCH(QString, builtIn);
        QFETCH(QString, meaning);
        KeyBindings bindings;
        ShortcutConfigWidget w(&bindings);
        auto *table = w.findChild<QTableWidget *>();
        const int row = indexOf(w, id);
        const QKeySequence key = QKeySequence::fromString(builtIn, QKeySequence::PortableText);
        const QString keyText = key.toString(QKeySequence::NativeText);
        QCOMPARE(w.entries().at(row).defaultKey, key); // the built-in key as listed
        QCOMPARE(table->item(row, 2)->text(), keyText);
        QCOMPARE(KeyBindings::fixedMeaning(key), meaning);
        if (meaning.isEmpty()) {
            QCOMPARE(bindings.activeKey(id), key);
            QCOMPARE(bindings.actionFor(key[0]), id);
            QCOMPARE(table->item(row, 1)->text(), keyText);
            return;
        }
        QVERIFY(bindings.activeKey(id).isEmpty());
        QCOMPARE(bindings.actionFor(key[0]), QString());
        QCOMPARE(table->item(row, 1)->text(), QStringLiteral("없음 (%1: %2)").arg(keyText, meaning));
        QVERIFY(table->item(row, 1)->toolTip().contains(meaning));

        // Given a key of its own, the action acts on it, and the page shows it.
        w.onCellDoubleClicked(row, 1);
        QTest::keyClick(&w, Qt::Key_F9, Qt::AltModifier);
        QCOMPARE(bindings.actionFor(Qt::AltModifier | Qt::Key_F9), id);
        QCOMPARE(table->item(row, 1)->text(), QKeySequence(Qt::ALT | Qt::Key_F9).toString(QKeySequence::NativeText));
        QCOMPARE(table->item(row, 1)->foreground().color(), QColor(0, 200, 180));
        // Delete takes it away again: no key, and nothing refused.
        w.onCellDoubleClicked(row, 1);
        QTest::keyClick(&w, Qt::Key_Delete);
        QVERIFY(bindings.activeKey(id).isEmpty());
        QCOMPARE(table->item(row, 1)->text(), QStringLiteral("없음 (%1: %2)").arg(keyText, meaning));
        QVERIFY(!w.findChild<QLabel *>(QStringLiteral("lblStatus"))->text().contains(QStringLiteral("⚠")));
    }

    // Escape after a refusal ends the capture, and the warning that asked
    // for another key goes with it.
    void escapeAfterARefusal()
    {
        ShortcutConfigWidget w;
        auto *status = w.findChild<QLabel *>(QStringLiteral("lblStatus"));
        const int row = indexOf(w, QStringLiteral("playlist_prev"));
        w.onCellDoubleClicked(row, 0);
        QTest::keyClick(&w, Qt::Key_S);
        QVERIFY(status->text().startsWith(QStringLiteral("⚠")));
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(status->text(), QStringLiteral("단축키 입력을 취소했습니다."));
        QVERIFY(w.entries().at(row).key.isEmpty());
        QTest::keyClick(&w, Qt::Key_F8); // no longer capturing
        QVERIFY(w.entries().at(row).key.isEmpty());
    }

    // Freeing a key resolves the conflict: once play/pause has moved, Space
    // can go to another action; its built-in key no longer plays or pauses.
    void freedKeyCanBeTaken()
    {
        KeyBindings bindings;
        ShortcutConfigWidget w(&bindings);
        QString usedFor;
        QVERIFY(!bindings.setKey(QStringLiteral("screenshot"), QKeySequence(Qt::Key_Space), &usedFor));
        QCOMPARE(usedFor, QStringLiteral("재생 / 일시정지"));
        QVERIFY(bindings.setKey(QStringLiteral("play_pause"), QKeySequence(Qt::Key_F6)));
        QVERIFY(bindings.setKey(QStringLiteral("screenshot"), QKeySequence(Qt::Key_Space)));
        QCOMPARE(bindings.actionFor(Qt::Key_Space), QStringLiteral("screenshot"));
        QCOMPARE(bindings.actionFor(Qt::Key_F6), QStringLiteral("play_pause"));
        QCOMPARE(bindings.actionFor(Qt::Key_S), QString()); // the screenshot's own key, let go
        // The page shows the shared table as it is now.
        auto *table = w.findChild<QTableWidget *>();
        QCOMPARE(table->item(indexOf(w, QStringLiteral("play_pause")), 1)->text(),
                 QKeySequence(Qt::Key_F6).toString(QKeySequence::NativeText));

        // Back to its built-in key: refused while another action holds it.
        w.findChild<QTableWidget *>()->setCurrentCell(indexOf(w, QStringLiteral("play_pause")), 0);
        w.onResetRow();
        QCOMPARE(bindings.effectiveKey(QStringLiteral("play_pause")), QKeySequence(Qt::Key_F6));
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("lblStatus"))->text().startsWith(QStringLiteral("⚠ 기본값")));
    }

    // A stored key acts as a press of it is named: Shift is part of a symbol
    // ("Shift++" is the "+" key, which has a fixed meaning, so the action
    // keeps its built-in key), and a value no form reads leaves the action
    // its built-in key instead of none.
    void storedKeysActAsPressed_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QKeyCombination>("pressed");
        QTest::newRow("Ctrl+Shift++") << "vol_up" << "Ctrl+Shift++"
                                      << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Plus);
        QTest::newRow("Shift+? as typed") << "mute" << "Ctrl+Shift+?"
                                          << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Question);
        QTest::newRow("Shift++ is the fixed +") << "vol_up" << "Shift++" << QKeyCombination(Qt::Key_Up);
        QTest::newRow("typo") << "seek_fwd5" << "Rght" << QKeyCombination(Qt::Key_Right);
        QTest::newRow("gibberish") << "mute" << "+++Ctrl" << QKeyCombination(Qt::Key_M);
        // Keys act on single presses: a sequence of two would never act.
        QTest::newRow("two presses") << "mute" << "Ctrl+X, Ctrl+C" << QKeyCombination(Qt::Key_M);
    }

    void storedKeysActAsPressed()
    {
        QFETCH(QString, id);
        QFETCH(QString, stored);
        QFETCH(QKeyCombination, pressed);
        {
            QSettings s = SettingsStores::account();
            s.setValue(QStringLiteral("shortcuts/") + id, stored);
        }
        KeyBindings bindings;
        QCOMPARE(bindings.actionFor(pressed), id);
        // The key sheet names the key that acts.
        QCOMPARE(bindings.activeKey(id), QKeySequence(KeyBindings::normalised(pressed)));
    }

    // Keys a hand edit or an older version stored on top of each other: the
    // later one goes back to its built-in key, so none is left dead.
    void storedConflictsAreDropped()
    {
        {
            QSettings s = SettingsStores::account();
            s.setValue(QStringLiteral("shortcuts/mute"), QStringLiteral("Space"));
            s.setValue(QStringLiteral("shortcuts/fullscreen"), QStringLiteral("F2"));
            s.setValue(QStringLiteral("shortcuts/speed_up"), QStringLiteral("F2"));
            s.setValue(QStringLiteral("shortcuts/vol_up"), QStringLiteral("X"));
            // Its own built-in key, which stops (as an older version let one store).
            s.setValue(QStringLiteral("shortcuts/screenshot"), QStringLiteral("S"));
        }
        KeyBindings bindings;
        QCOMPARE(bindings.effectiveKey(QStringLiteral("mute")), QKeySequence(Qt::Key_M));
        QCOMPARE(bindings.effectiveKey(QStringLiteral("fullscreen")), QKeySequence(Qt::Key_F2));
        QCOMPARE(bindings.effectiveKey(QStringLiteral("speed_up")), QKeySequence(Qt::Key_BracketRight));
        QCOMPARE(bindings.effectiveKey(QStringLiteral("vol_up")), QKeySequence(Qt::Key_Up));
        QCOMPARE(bindings.actionFor(Qt::Key_Space), QStringLiteral("play_pause"));
        QVERIFY(bindings.activeKey(QStringLiteral("screenshot")).isEmpty());
        QCOMPARE(bindings.actionFor(Qt::Key_S), QString());
    }
};

QUENLARK_TEST_MAIN(TestShortcutConfig)
#include "tst_shortcutconfig.moc"
