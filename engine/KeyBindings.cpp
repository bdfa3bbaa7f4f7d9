/*
 * Builds the player's key table: the built-in action entries are filled in first, then the user's
 * keys are read from the account store's "shortcuts" group, and custom keys that collide are
 * dropped. The fixed keys exist only in the static sheet tables, so `fixedMeaning`, the collision
 * checks in `usedBy` and `setKey`, and the sheet text all read the same list. An action's active
 * key is the user's key when set; otherwise it is the built-in key, unless that key is also a
 * fixed key, in which case the action has none. `setKey`, `resetAll` and `load` emit `changed`,
 * but only `save` writes to the store, so it must follow any change that should outlast the
 * session.
 */
#include "engine/KeyBindings.h"

#include "base/SettingsStores.h"

#include <QtDebug>

#include <algorithm>

namespace {

// The settings group under which each action id maps to its key in portable text; `load` and
// `save` both use it.
const QString kGroup = QStringLiteral("shortcuts");

// A sequence with no keys, or with any key Qt could not read (`Key_unknown`), is rejected, so one
// misspelled part spoils the whole value.
bool isUsable(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return false;
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown)
            return false;
    }
    return true;
}

// Keys are written in the portable form; a value in the native form (as older
// builds or a hand edit may leave) is still understood. Each combination is
// named as a press of it is (Shift is part of a symbol: "Shift++" is the "+"
// key), so a stored key matches the keys the user presses. A value neither
// form reads (a typo such as "Rght"), or a sequence of several presses, is
// no key: the action keeps its built-in one.
QKeySequence parseStoredKey(const QString &text)
{
    // The portable form is tried first; the native form is tried only when the portable one yields
    // nothing usable.
    QKeySequence parsed = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (!isUsable(parsed))
        parsed = QKeySequence::fromString(text, QKeySequence::NativeText);
    if (!isUsable(parsed)) {
        qWarning().noquote() << "[Shortcuts] 읽을 수 없는 단축키는 기본값으로 둠:" << text.left(64);
        return {};
    }
    // Refused here so that the table never holds a key that the single-press matching in
    // `actionFor` could not reach.
    if (!KeyBindings::isSingleKey(parsed)) {
        qWarning().noquote() << "[Shortcuts] 여러 키를 잇는 단축키는 쓸 수 없어 기본값으로 둠:" << text.left(64);
        return {};
    }
    // A stored "Shift+?" becomes plain `Key_Question`, the same form `actionFor` gives a pressed
    // key, so the two compare equal.
    return QKeySequence(KeyBindings::normalised(parsed[0]));
}

// One piece of a sheet line: an action (its key as it acts now) or fixed
// keys with their printed text and, where the line names two things, what
// these keys do (else the line's description says it).
struct Part
{
    // When `action` is set, the key comes from the entries and the other fields stay empty;
    // otherwise `text` is printed and `combos` are what `fixedMeaning` matches.
    const char *action = nullptr;
    const char *text = nullptr;
    QList<QKeyCombination> combos;
    const char *meaning = nullptr;
};

Part action(const char *id)
{
    return {id, nullptr, {}, nullptr};
}

Part fixed(const char *text, const QList<QKeyCombination> &combos, const char *meaning = nullptr)
{
    return {nullptr, text, combos, meaning};
}

struct Line
{
    // Printed on the sheet, and returned by `fixedMeaning` when the matching part has no `meaning`
    // of its own.
    const char *description;
    QList<Part> parts; // none: a section header
};

// Short names that keep the tables' combinations readable.
constexpr Qt::KeyboardModifier Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier Ctrl = Qt::ControlModifier;

// The key sheet. Every fixed key here is one the main window's fixed keys
// answer to, as the line says (a letter acts with modifiers too, where they
// have no meaning of their own); every action of the table appears once.
const QList<Line> &sheetLines(int column)
{
    // Built once, on first call. These tables are both the sheet's content (top to bottom in this
    // order) and the only list of fixed keys anywhere in this code.
    static const QList<Line> left{
        {"재생 제어", {}},
        {"파일 / URL 열기", {action("open_file"), action("open_url")}},
        {"재생 / 일시정지", {action("play_pause"), fixed("Enter", {Qt::Key_Return, Qt::Key_Enter})}},
        {"정지 (Ctrl+S: 화면 캡처)", {fixed("S", {Qt::Key_S}, "정지")}},
        {"5초 뒤로 / 앞으로", {action("seek_back5"), action("seek_fwd5")}},
        {"1분 뒤로 / 앞으로", {action("seek_back60"), action("seek_fwd60")}},
        {"10초 뒤로 / 앞으로", {fixed("Ctrl+← / →", {Ctrl | Qt::Key_Left, Ctrl | Qt::Key_Right})}},
        {"5분 뒤로 / 앞으로",
         {fixed("PageUp", {Qt::Key_PageUp}, "5분 뒤로"), fixed("Down", {Qt::Key_PageDown}, "5분 앞으로")}},
        {"처음으로 / 100초 위치로", {fixed("Home / End", {Qt::Key_Home, Qt::Key_End})}},
        {"이전 곡 / 다음 곡", {action("playlist_prev"), action("playlist_next")}},
        {"다음 파일", {fixed("N", {Qt::Key_N})}},
        {"이전 / 다음 챕터",
         {fixed("[", {Qt::Key_BracketLeft}, "이전 챕터"), fixed("]", {Qt::Key_BracketRight}, "다음 챕터")}},
        {"반복 모드 토글", {fixed("R / Ctrl+Shift+R", {Qt::Key_R, Ctrl | Shift | Qt::Key_R})}},
        {"셔플 토글", {fixed("X", {Qt::Key_X})}},
        {"볼륨 / 오디오", {}},
        {"볼륨 +5% / -5%", {action("vol_up"), action("vol_down")}},
        {"음소거 토글", {action("mute")}},
        {"오디오 딜레이 ±100ms", {fixed("D / Shift+D", {Qt::Key_D, Shift | Qt::Key_D})}},
        {"공유 / 독점 출력 전환", {fixed("Ctrl+Shift+E", {Ctrl | Shift | Qt::Key_E})}},
    };
    static const QList<Line> right{
        {"자막", {}},
        {"자막 트랙 전환", {fixed("V", {Qt::Key_V})}},
        {"자막 크기 +/-", {fixed("W / E", {Qt::Key_W, Qt::Key_E})}},
        {"자막 앞/뒤 이동", {fixed("J / K", {Qt::Key_J, Qt::Key_K})}},
        {"자막 딜레이 ±100ms", {fixed("Z / Shift+Z", {Qt::Key_Z, Shift | Qt::Key_Z})}},
        {"화면", {}},
        {"전체화면 토글", {action("fullscreen"), fixed("F11", {Qt::Key_F11})}},
        {"전체화면 해제", {fixed("Esc", {Qt::Key_Escape})}},
        {"항상 위에 토글", {fixed("T", {Qt::Key_T})}},
        {"화면 캡처 저장", {action("screenshot"), fixed("C / Ctrl+S", {Qt::Key_C, Ctrl | Qt::Key_S})}},
        {"화면 녹화 시작 / 중지", {action("screen_record")}},
        {"전문 기능", {}},
        {"전문 기능 패널 토글", {action("pro_panel")}},
        {"A-B 반복 시작 / 끝 설정", {fixed("A / B", {Qt::Key_A, Qt::Key_B})}},
        {"A-B 반복 해제", {fixed("Ctrl+A", {Ctrl | Qt::Key_A})}},
        {"재생속도 ±0.1x", {fixed("+ (=) / -", {Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Minus})}},
        {"재생속도 -0.1x / +0.1x", {action("speed_down"), action("speed_up")}},
        {"재생속도 ±0.25x", {fixed("> / <", {Qt::Key_Greater, Qt::Key_Less})}},
        {"재생속도 1.0x 초기화", {fixed("0", {Qt::Key_0})}},
        {"재생 위치 표시", {fixed("I", {Qt::Key_I})}},
        {"환경 설정", {action("settings")}},
        {"단축키 도움말", {action("shortcut_help")}},
    };
    static const QList<Line> none;
    // Any column other than 0 or 1 gets the empty list, so `sheetColumn` returns no rows for it.
    return column == 0 ? left : column == 1 ? right : none;
}

// Only the four glyphs `sheetText` writes are recognised, which lets `sheetColumn` shorten a
// second arrow that shares its modifiers.
bool isArrow(const QString &text)
{
    return text == u"←" || text == u"→" || text == u"↑" || text == u"↓";
}

} // namespace

QList<ShortcutEntry> KeyBindings::defaultEntries()
{
    // Each entry starts with no custom key. The order here is the order `entries()` reports, the
    // order `actionFor` and `usedBy` search, and the order `dropCollisions` walks backwards. The
    // defaults S, PageUp, PageDown, [, ] and Ctrl+Shift+R are also fixed keys, so their actions
    // start with no active key.
    auto entry = [](const char *id, const QString &label, const QKeySequence &key) {
        return ShortcutEntry{QString::fromLatin1(id), label, key, QKeySequence()};
    };
    return {
        entry("play_pause", QStringLiteral("재생 / 일시정지"), QKeySequence(Qt::Key_Space)),
        entry("seek_back5", QStringLiteral("5초 뒤로"), QKeySequence(Qt::Key_Left)),
        entry("seek_fwd5", QStringLiteral("5초 앞으로"), QKeySequence(Qt::Key_Right)),
        entry("seek_back60", QStringLiteral("60초 뒤로"), QKeySequence(Qt::SHIFT | Qt::Key_Left)),
        entry("seek_fwd60", QStringLiteral("60초 앞으로"), QKeySequence(Qt::SHIFT | Qt::Key_Right)),
        entry("vol_up", QStringLiteral("볼륨 +5"), QKeySequence(Qt::Key_Up)),
        entry("vol_down", QStringLiteral("볼륨 -5"), QKeySequence(Qt::Key_Down)),
        entry("fullscreen", QStringLiteral("전체화면 토글"), QKeySequence(Qt::Key_F)),
        entry("mute", QStringLiteral("음소거"), QKeySequence(Qt::Key_M)),
        entry("pro_panel", QStringLiteral("전문 기능 패널"), QKeySequence(Qt::Key_P)),
        entry("screenshot", QStringLiteral("스크린샷"), QKeySequence(Qt::Key_S)),
        entry("open_file", QStringLiteral("파일 열기"), QKeySequence(Qt::CTRL | Qt::Key_O)),
        entry("open_url", QStringLiteral("URL 열기"), QKeySequence(Qt::CTRL | Qt::Key_U)),
        entry("settings", QStringLiteral("설정"), QKeySequence(Qt::Key_F5)),
        entry("shortcut_help", QStringLiteral("단축키 도움말"), QKeySequence(Qt::Key_Question)),
        entry("playlist_prev", QStringLiteral("이전 곡"), QKeySequence(Qt::Key_PageUp)),
        entry("playlist_next", QStringLiteral("다음 곡"), QKeySequence(Qt::Key_PageDown)),
        entry("speed_up", QStringLiteral("재생 속도 +0.1x"), QKeySequence(Qt::Key_BracketRight)),
        entry("speed_down", QStringLiteral("재생 속도 -0.1x"), QKeySequence(Qt::Key_BracketLeft)),
        entry("screen_record", QStringLiteral("화면 녹화 시작/중지"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)),
    };
}

KeyBindings::KeyBindings(QObject *parent)
    : QObject(parent)
    , entries_(defaultEntries())
{
    // Runs after `entries_` holds the defaults, so stored keys overlay them and collisions are
    // gone before anyone reads the table.
    load();
}

int KeyBindings::indexOf(const QString &id) const
{
    // A linear search over the entries. An unknown id gives -1, which callers turn into an empty
    // key or a refusal.
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).id == id)
            return i;
    }
    return -1;
}

QKeySequence KeyBindings::effectiveKey(const QString &id) const
{
    const int i = indexOf(id);
    // Unlike `activeKey`, this ignores fixed keys: for screenshot it returns S even though S stops
    // playback.
    return i < 0 ? QKeySequence() : entries_.at(i).effectiveKey();
}

QKeyCombination KeyBindings::normalised(QKeyCombination combo)
{
    const int key = combo.key();
    // A symbol is printable ASCII above Space, other than letters and digits. Shift+`Key_Plus`
    // becomes `Key_Plus` and Ctrl+Shift+`Key_Question` becomes Ctrl+`Key_Question`, while
    // Shift+`Key_A` and Shift+Left are left unchanged.
    const bool symbol = key > Qt::Key_Space && key <= Qt::Key_AsciiTilde && !(key >= Qt::Key_A && key <= Qt::Key_Z)
                        && !(key >= Qt::Key_0 && key <= Qt::Key_9);
    if (!symbol)
        return combo;
    return QKeyCombination(combo.keyboardModifiers() & ~Qt::ShiftModifier, combo.key());
}

QString KeyBindings::fixedMeaning(const QKeySequence &key)
{
    // Column 0 is searched before column 1, and the first match wins. Only a one-combination
    // sequence can match, and its modifiers must be identical: `Key_S` finds the stop part and
    // returns its meaning, while Ctrl+S is found only on column 1's capture line and returns that
    // line's description.
    for (int column = 0; column < 2; ++column) {
        for (const Line &line : sheetLines(column)) {
            for (const Part &part : line.parts) {
                for (const QKeyCombination combo : part.combos) {
                    if (QKeySequence(combo) == key)
                        return QString::fromUtf8(part.meaning ? part.meaning : line.description);
                }
            }
        }
    }
    return {};
}

QKeySequence KeyBindings::activeKey(const ShortcutEntry &entry)
{
    if (!entry.key.isEmpty())
        return entry.key;
    // Screenshot's built-in S has a fixed meaning, so the result is empty; fullscreen's F has
    // none, so F is returned.
    return fixedMeaning(entry.defaultKey).isEmpty() ? entry.defaultKey : QKeySequence();
}

QKeySequence KeyBindings::activeKey(const QString &id) const
{
    const int i = indexOf(id);
    return i < 0 ? QKeySequence() : activeKey(entries_.at(i));
}

QString KeyBindings::actionFor(QKeyCombination combo) const
{
    // Stored keys were normalised on load. If several entries were to match, the first in table
    // order would win.
    const QKeySequence pressed(normalised(combo));
    for (const ShortcutEntry &entry : entries_) {
        if (activeKey(entry) == pressed)
            return entry.id;
    }
    return {};
}

bool KeyBindings::isActionOnlyKey(QKeyCombination combo)
{
    // Kept as its own copy of the built-ins, independent of any table's custom keys. F, M or Space
    // give true, S gives false (fixed), and a key no action has built in gives false.
    static const QList<ShortcutEntry> defaults = defaultEntries();
    const QKeySequence pressed(normalised(combo));
    return fixedMeaning(pressed).isEmpty()
           && std::any_of(defaults.cbegin(), defaults.cend(),
                          [&](const ShortcutEntry &entry) { return entry.defaultKey == pressed; });
}

QString KeyBindings::usedBy(const QKeySequence &key, const QString &exceptId) const
{
    // Actions are checked first, in table order, and fixed keys after them. Callers pass a
    // non-empty key: an empty one would match every action that currently has no key.
    for (const ShortcutEntry &entry : entries_) {
        if (entry.id != exceptId && activeKey(entry) == key)
            return entry.label;
    }
    return fixedMeaning(key);
}

bool KeyBindings::isSingleKey(const QKeySequence &key)
{
    // An empty sequence counts 0 and is not single, which is why `setKey` lets an empty key
    // through separately.
    return key.count() == 1;
}

bool KeyBindings::setKey(const QString &id, const QKeySequence &key, QString *usedFor)
{
    const int i = indexOf(id);
    if (usedFor)
        usedFor->clear();
    // An empty key is allowed and means a return to the built-in key.
    if (i < 0 || (!key.isEmpty() && !isSingleKey(key)))
        return false;
    // The check runs on a copy so that it tests the key that would act after the change. Clearing
    // a custom key can bring back a built-in key that another action now holds, and that is
    // refused. When the built-in key is a fixed key, the active key is empty and clearing is
    // always accepted.
    ShortcutEntry wanted = entries_.at(i);
    wanted.key = key;
    const QKeySequence active = activeKey(wanted);
    const QString user = active.isEmpty() ? QString() : usedBy(active, id);
    if (usedFor)
        *usedFor = user;
    // On refusal nothing changes and `changed` is not emitted.
    if (!user.isEmpty())
        return false;
    // Kept in memory only; `save` must follow for the key to be stored.
    entries_[i].key = key;
    Q_EMIT changed();
    return true;
}

void KeyBindings::resetAll()
{
    // The built-in keys differ from one another, so no collision can arise from this.
    for (ShortcutEntry &entry : entries_)
        entry.key = QKeySequence();
    Q_EMIT changed();
}

void KeyBindings::dropCollisions()
{
    // Dropping a custom key brings back its built-in key, which may collide with another custom
    // key, so passes repeat until one drops nothing. Each drop clears one non-empty key, so at
    // most twenty passes drop anything.
    for (bool dropped = true; dropped;) {
        dropped = false;
        // The scan starts from the last entry and stops at the first drop. If mute and screenshot
        // were both stored as K, screenshot (later in the table) loses K, and mute then keeps it
        // without a collision.
        for (int i = int(entries_.size()) - 1; i >= 0 && !dropped; --i) {
            ShortcutEntry &entry = entries_[i];
            // Compares the custom key itself against other actions' active keys and the fixed
            // keys.
            if (entry.key.isEmpty() || usedBy(entry.key, entry.id).isEmpty())
                continue;
            qWarning().noquote() << "[Shortcuts] 다른 기능과 겹치는 단축키는 기본값으로 되돌림:" << entry.id;
            entry.key = QKeySequence();
            dropped = true;
        }
    }
}

void KeyBindings::load()
{
    QSettings store = SettingsStores::account();
    store.beginGroup(kGroup);
    for (ShortcutEntry &entry : entries_) {
        const QString text = store.value(entry.id, QString()).toString();
        // A missing or empty value means no custom key; an unreadable one also ends up empty
        // through `parseStoredKey`.
        entry.key = text.isEmpty() ? QKeySequence() : parseStoredKey(text);
    }
    store.endGroup();
    // Collisions are resolved only after every entry is read, so the order of values in the store
    // does not matter.
    dropCollisions();
    Q_EMIT changed();
}

void KeyBindings::save() const
{
    QSettings store = SettingsStores::account();
    store.beginGroup(kGroup);
    for (const ShortcutEntry &entry : entries_) {
        // An action without a custom key has its value removed rather than written empty, which
        // `load` reads the same way as an absent value.
        if (entry.key.isEmpty())
            store.remove(entry.id);
        else
            store.setValue(entry.id, entry.key.toString(QKeySequence::PortableText));
    }
    store.endGroup();
    // Written to the store at once instead of waiting for `QSettings` to do it later.
    store.sync();
}

QString KeyBindings::sheetText(const QKeySequence &key)
{
    // The portable names: the native ones are translated ("왼쪽"), and the
    // sheet prints keys as they are written on the keyboard.
    QString text = key.toString(QKeySequence::PortableText);
    // An arrow word is replaced only when it is the whole text or follows a '+': "Shift+Left"
    // becomes "Shift+←" and "Left" becomes "←".
    const std::pair<const char *, const char *> arrows[] = {
        {"Left", "←"}, {"Right", "→"}, {"Up", "↑"}, {"Down", "↓"}};
    for (const auto &[name, glyph] : arrows) {
        const QString word = QString::fromLatin1(name);
        if (text == word || text.endsWith(QLatin1Char('+') + word))
            text = text.left(text.size() - word.size()) + QString::fromUtf8(glyph);
    }
    return text;
}

QList<KeyBindings::SheetRow> KeyBindings::sheetColumn(const QList<ShortcutEntry> &entries, int column)
{
    // Looks up the given entries rather than this table, so unsaved entries can be previewed; an
    // unknown id gives no key.
    const auto keyOf = [&entries](const QString &id) {
        for (const ShortcutEntry &entry : entries) {
            if (entry.id == id)
                return activeKey(entry);
        }
        return QKeySequence();
    };
    QList<SheetRow> rows;
    for (const Line &line : sheetLines(column)) {
        SheetRow row;
        row.description = QString::fromUtf8(line.description);
        row.header = line.parts.isEmpty();
        QStringList texts;
        QString previousModifiers;
        // A line with two or more action parts is a pair, where an action without a key keeps its
        // place as "—".
        const bool pairedActions =
            std::count_if(line.parts.cbegin(), line.parts.cend(), [](const Part &part) { return part.action; }) > 1;
        for (const Part &part : line.parts) {
            // Fixed parts are always printed and always count as keys that act; they also break
            // any run of shared modifiers.
            if (!part.action) {
                texts << QString::fromUtf8(part.text);
                row.keys << part.combos;
                previousModifiers.clear();
                continue;
            }
            const QKeySequence key = keyOf(QString::fromLatin1(part.action));
            if (key.isEmpty()) {
                // No key (yet): one of a pair ("이전 곡 / 다음 곡") keeps its
                // place; otherwise the line names the keys that act.
                if (pairedActions)
                    texts << QStringLiteral("—");
                previousModifiers.clear();
                continue;
            }
            QString text = sheetText(key);
            // "Shift+← / →": a second arrow with the same modifiers names the arrow alone.
            const qsizetype plus = text.lastIndexOf(QLatin1Char('+'));
            const QString modifiers = plus > 0 ? text.left(plus + 1) : QString();
            const QString bare = plus > 0 ? text.mid(plus + 1) : text;
            if (!modifiers.isEmpty() && modifiers == previousModifiers && isArrow(bare))
                text = bare;
            // Only an arrow carries its modifiers on to the next part.
            previousModifiers = isArrow(bare) ? modifiers : QString();
            texts << text;
            for (int i = 0; i < key.count(); ++i)
                row.keys << key[i];
        }
        // A line none of whose keys acts is not shown.
        if (!row.header && row.keys.isEmpty())
            continue;
        row.key = texts.join(QStringLiteral(" / "));
        rows << row;
    }
    return rows;
}
