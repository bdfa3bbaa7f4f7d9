/*
 * Exercises PlaybackQueue through Qt Test: replacing the queue and picking its current entry, the
 * persisted repeat mode, and named playlists saved as JSON in the default settings store. Small
 * helpers build entries from urls and read or write the saved-playlist group directly, so tests
 * can plant stored bytes or inspect the raw keys. init wipes and syncs the store before every test
 * function, so each one starts with no repeat mode and no saved playlists. Data-driven tests pair
 * a _data function that supplies rows with a body that fetches them, and signal counts and order
 * are checked with QSignalSpy or connected lambdas.
 */
#include "engine/PlaybackQueue.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QMetaType>
#include <QSettings>
#include <QSignalSpy>

using Entry = PlaybackQueue::Entry;

namespace {

// The queue's default store, opened the same way the queue opens it.
QSettings &defaultStore()
{
    // A function-local static opened with the same organization and application names as the
    // queue, so values written or read here are the very ones the queue sees; one instance is
    // shared by all tests.
    static QSettings settings(QStringLiteral("Quenlark"), QStringLiteral("Quenlark"));
    return settings;
}

// Builds one entry per url with title "title " plus the url, a fixed artist, artwork "/art/" plus
// the url and source "local"; for "a" that is {"a", "title a", "artist", "/art/a", "local"}. Blank
// urls are kept here so tests can check that the queue drops them.
QList<Entry> entriesFor(const QStringList &urls)
{
    QList<Entry> list;
    for (const QString &url : urls)
        list.append(Entry{url, QStringLiteral("title ") + url, QStringLiteral("artist"),
                          QStringLiteral("/art/") + url, QStringLiteral("local")});
    return list;
}

// Returns the raw child keys of the saved-playlist group, that is, each name in its stored form
// rather than decoded; endGroup restores the shared store's group for later callers.
QStringList storedPlaylistKeys()
{
    QSettings &s = defaultStore();
    s.beginGroup(QStringLiteral("playbackQueue/savedPlaylists"));
    const QStringList keys = s.childKeys();
    s.endGroup();
    return keys;
}

void writeStoredPlaylist(const QString &key, const QByteArray &bytes)
{
    // Writes bytes straight under the saved-playlist group, bypassing savePlaylist, so tests can
    // plant malformed or older-format data.
    defaultStore().setValue(QStringLiteral("playbackQueue/savedPlaylists/") + key, bytes);
}

} // namespace

class TestPlaybackQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row; sync pushes the emptied store to disk,
    // so tests that copy or reopen the settings file see only what they wrote themselves.
    void init()
    {
        defaultStore().clear();
        defaultStore().sync();
    }

    // The start index counts positions among the kept entries, not the given list, and is clamped
    // into range. The first row keeps {"a", "b"} and clamps 2 to the last index 1; the row with a
    // leading blank keeps {"a", "b", "c"}, so start 1 picks "b" although position 1 of the input
    // held "a". With nothing kept the index is -1.
    void setQueueKeepsNonBlankAndClampsStart_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<QStringList>("keptUrls");
        QTest::addColumn<int>("expectedIndex");

        QTest::newRow("blank dropped, start counts kept entries")
            << QStringList{"a", "  ", "b"} << 2 << QStringList{"a", "b"} << 1;
        QTest::newRow("negative start raised to 0")
            << QStringList{"a", "  ", "b"} << -3 << QStringList{"a", "b"} << 0;
        QTest::newRow("only blanks") << QStringList{"", "  ", "\t\n"} << 0 << QStringList{} << -1;
        QTest::newRow("empty list") << QStringList{} << 5 << QStringList{} << -1;
        QTest::newRow("start past the end") << QStringList{"a", "b", "c"} << 9
                                            << QStringList{"a", "b", "c"} << 2;
        QTest::newRow("skipped entry before start shifts the choice")
            << QStringList{" ", "a", "b", "c"} << 1 << QStringList{"a", "b", "c"} << 1;
        QTest::newRow("kept url stays untrimmed")
            << QStringList{" a ", "b\t"} << 0 << QStringList{" a ", "b\t"} << 0;
    }
    void setQueueKeepsNonBlankAndClampsStart()
    {
        QFETCH(QStringList, urls);
        QFETCH(int, startIndex);
        QFETCH(QStringList, keptUrls);
        QFETCH(int, expectedIndex);

        // The order list records each signal as it arrives; exactly one queueChanged followed by
        // one currentChanged carrying the final index is expected.
        PlaybackQueue queue;
        QStringList order;
        connect(&queue, &PlaybackQueue::queueChanged, this,
                [&] { order << QStringLiteral("queue"); });
        connect(&queue, &PlaybackQueue::currentChanged, this,
                [&](int index) { order << QStringLiteral("current %1").arg(index); });

        queue.setQueue(entriesFor(urls), startIndex);

        QCOMPARE(queue.urls(), keptUrls);
        QCOMPARE(queue.entries().size(), keptUrls.size());
        QCOMPARE(queue.currentIndex(), expectedIndex);
        QCOMPARE(order, (QStringList{QStringLiteral("queue"),
                                     QStringLiteral("current %1").arg(expectedIndex)}));
        // Only for a non-empty queue: the current entry must equal the helper-built entry for its
        // url, so setQueue keeps all five members of each entry.
        if (expectedIndex >= 0) {
            const Entry current = queue.currentEntry();
            QCOMPARE(current, entriesFor({keptUrls.at(expectedIndex)}).first());
        }
    }

    // setQueue announces both signals even when the new content and index equal the old ones, and
    // currentChanged carries the resulting index.
    void setQueueEmitsEvenWhenNothingChanged()
    {
        PlaybackQueue queue;
        queue.setQueue(entriesFor({"a", "b"}), 1);
        QSignalSpy queueSpy(&queue, &PlaybackQueue::queueChanged);
        QSignalSpy currentSpy(&queue, &PlaybackQueue::currentChanged);
        queue.setQueue(entriesFor({"a", "b"}), 1);
        QCOMPARE(queueSpy.count(), 1);
        QCOMPARE(currentSpy.count(), 1);
        QCOMPARE(currentSpy.at(0).at(0).toInt(), 1);

        // Replacing with nothing still announces both.
        queue.setQueue({}, 0);
        QCOMPARE(queueSpy.count(), 2);
        QCOMPARE(currentSpy.count(), 2);
        QCOMPARE(currentSpy.at(1).at(0).toInt(), -1);
    }

    void currentEntryOnEmptyQueueIsBlank()
    {
        PlaybackQueue queue;
        QCOMPARE(queue.currentIndex(), -1);
        QCOMPARE(queue.currentEntry(), Entry{});
        // A non-empty queue is replaced by one holding only a blank url, so the current entry must
        // be cleared rather than left at "a".
        queue.setQueue(entriesFor({"a"}), 0);
        queue.setQueue(entriesFor({"   "}), 0);
        const Entry e = queue.currentEntry();
        QVERIFY(e.url.isEmpty() && e.title.isEmpty() && e.artist.isEmpty()
                && e.artworkUrl.isEmpty() && e.source.isEmpty());
    }

    // Matching is an exact string comparison: case-sensitive, untrimmed, and the first of several
    // equal urls wins. No signal is emitted when the url is absent or already current.
    void setCurrentByUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<bool>("emits");

        // Queue is {"a", "b", "B", "b"} with index 0 current.
        QTest::newRow("other entry") << "B" << 2 << true;
        QTest::newRow("first of duplicates wins") << "b" << 1 << true;
        QTest::newRow("current entry's own url") << "a" << 0 << false;
        QTest::newRow("not in queue") << "zzz" << 0 << false;
        QTest::newRow("case differs") << "A" << 0 << false;
        QTest::newRow("untrimmed differs") << " b" << 0 << false;
        QTest::newRow("empty") << "" << 0 << false;
    }
    // setCurrentByUrl never emits queueChanged, and when nothing matches the index stays at 0.
    void setCurrentByUrl()
    {
        QFETCH(QString, url);
        QFETCH(int, expectedIndex);
        QFETCH(bool, emits);

        PlaybackQueue queue;
        queue.setQueue(entriesFor({"a", "b", "B", "b"}), 0);
        QSignalSpy queueSpy(&queue, &PlaybackQueue::queueChanged);
        QSignalSpy currentSpy(&queue, &PlaybackQueue::currentChanged);
        queue.setCurrentByUrl(url);
        QCOMPARE(queue.currentIndex(), expectedIndex);
        QCOMPARE(currentSpy.count(), emits ? 1 : 0);
        if (emits)
            QCOMPARE(currentSpy.at(0).at(0).toInt(), expectedIndex);
        QCOMPARE(queueSpy.count(), 0);
    }

    void setCurrentByUrlOnEmptyQueueDoesNothing()
    {
        PlaybackQueue queue;
        QSignalSpy currentSpy(&queue, &PlaybackQueue::currentChanged);
        queue.setCurrentByUrl(QStringLiteral("a"));
        QCOMPARE(queue.currentIndex(), -1);
        QCOMPARE(currentSpy.count(), 0);
    }

    // The repeat mode starts as RepeatOff and is stored as an integer under
    // playbackQueue/repeatMode, RepeatAll as 1; a second queue built after the first is destroyed
    // reads it back.
    void repeatModePersists()
    {
        {
            PlaybackQueue queue;
            QCOMPARE(queue.repeatMode(), PlaybackQueue::RepeatOff);
            QSignalSpy spy(&queue, &PlaybackQueue::repeatModeChanged);
            queue.setRepeatMode(PlaybackQueue::RepeatAll);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).value<PlaybackQueue::RepeatMode>(), PlaybackQueue::RepeatAll);
            QCOMPARE(defaultStore().value(QStringLiteral("playbackQueue/repeatMode")).toInt(), 1);

            // The same mode again writes nothing and emits nothing.
            defaultStore().setValue(QStringLiteral("playbackQueue/repeatMode"), 2);
            // The planted 2 survives, so the no-op check compares against the queue's in-memory
            // mode, not the store.
            queue.setRepeatMode(PlaybackQueue::RepeatAll);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(defaultStore().value(QStringLiteral("playbackQueue/repeatMode")).toInt(), 2);

            queue.setRepeatMode(PlaybackQueue::RepeatOne);
            queue.setRepeatMode(PlaybackQueue::RepeatAll);
            // Off to One to All adds two emissions, three in total, and leaves 1 in the store for
            // the next queue.
            QCOMPARE(spy.count(), 3);
        }
        PlaybackQueue next;
        QCOMPARE(next.repeatMode(), PlaybackQueue::RepeatAll);
    }

    // Stored values are clamped into 0..2 when a queue starts; a string that is not a number
    // converts to 0 through QVariant::toInt, giving RepeatOff.
    void storedRepeatModeIsClampedOnLoad_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("5 -> 2") << QVariant(5) << 2;
        QTest::newRow("-1 -> 0") << QVariant(-1) << 0;
        QTest::newRow("2 kept") << QVariant(2) << 2;
        QTest::newRow("not a number") << QVariant(QStringLiteral("loud")) << 0;
    }
    void storedRepeatModeIsClampedOnLoad()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        defaultStore().setValue(QStringLiteral("playbackQueue/repeatMode"), stored);
        PlaybackQueue queue;
        QCOMPARE(int(queue.repeatMode()), expected);
    }

    void outOfRangeModeIsStoredAsGivenAndClampedOnNextStart()
    {
        {
            PlaybackQueue queue;
            // setRepeatMode does not range-check, so 5 is stored verbatim; the next queue clamps
            // it to 2, which is RepeatOne.
            queue.setRepeatMode(static_cast<PlaybackQueue::RepeatMode>(5));
            QCOMPARE(defaultStore().value(QStringLiteral("playbackQueue/repeatMode")).toInt(), 5);
        }
        PlaybackQueue next;
        QCOMPARE(next.repeatMode(), PlaybackQueue::RepeatOne);
    }

    // Names with slashes, backslashes, percent signs, INI special characters and text that already
    // looks percent-encoded must come back unchanged.
    void savedPlaylistRoundTrips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "late night mix";
        QTest::newRow("korean") << "내 재생목록 ♪ 2024";
        QTest::newRow("slash") << "록/메탈";
        QTest::newRow("leading slash") << "/root";
        QTest::newRow("backslash") << "C:\\Music\\좋아요";
        QTest::newRow("percent") << "100% 신나는";
        QTest::newRow("looks encoded") << "a%2Fb%5Cc%25";
        QTest::newRow("ini specials") << "[x] = y; z, #w";
        QTest::newRow("double slash") << "a//b\\\\c";
    }
    void savedPlaylistRoundTrips()
    {
        QFETCH(QString, name);
        const QList<Entry> entries = entriesFor({"/music/a.flac", "  ", "https://radio.example/st"});
        // The blank middle entry is dropped on save, so only the first and last come back.
        const QList<Entry> kept{entries.at(0), entries.at(2)};

        QVERIFY(PlaybackQueue::savePlaylist(name, entries));
        QCOMPARE(PlaybackQueue::savedPlaylistNames(), QStringList{name});
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(name), kept);

        // Stored under one flat key: nothing turned into a sub-group.
        QSettings &s = defaultStore();
        s.beginGroup(QStringLiteral("playbackQueue/savedPlaylists"));
        // QSettings treats a slash in a key as a group separator, so an empty group list shows the
        // name was encoded into a single flat key.
        QCOMPARE(s.childGroups(), QStringList{});
        QCOMPARE(s.childKeys().size(), 1);
        s.endGroup();

        // The key also survives being written to disk and parsed again (a copy
        // of the file, so no cached state of this process is reused).
        s.sync();
        const QString copy = quenlark::test::isolatedRoot() + QStringLiteral("/store-copy.ini");
        // QFile::copy fails when the target exists, so any copy left from an earlier row is
        // removed first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(s.fileName(), copy));
        QSettings fresh(copy, QSettings::IniFormat);
        fresh.beginGroup(QStringLiteral("playbackQueue/savedPlaylists"));
        // Keys parsed from the copied file match the in-memory ones, and playlistNameFromKey turns
        // the stored key back into the original name.
        QCOMPARE(fresh.childKeys(), storedPlaylistKeys());
        QCOMPARE(PlaybackQueue::playlistNameFromKey(fresh.childKeys().value(0)), name);
        fresh.endGroup();

        QVERIFY(PlaybackQueue::removeSavedPlaylist(name));
        QCOMPARE(PlaybackQueue::savedPlaylistNames(), QStringList{});
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(name), QList<Entry>{});
        // Removal returns true once and false for a name no longer stored; loading a missing name
        // gives an empty list.
        QVERIFY(!PlaybackQueue::removeSavedPlaylist(name));
    }

    // Every text of an entry comes back from a saved playlist as it was, the
    // characters a JSON reader may take for something else included.
    void savedEntryTextsRoundTripExactly_data()
    {
        // Rows place U+FEFF at the start, inside and at the end, and add astral characters, the
        // U+FFFE and U+FFFF noncharacters, text that resembles JSON escapes, and an empty string.
        QTest::addColumn<QString>("text");
        QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFF/music/a.flac");
        QTest::newRow("only U+FEFF") << QStringLiteral("\uFEFF");
        QTest::newRow("several U+FEFF") << QStringLiteral("\uFEFF\uFEFF\uFEFF");
        QTest::newRow("U+FEFF inside") << QStringLiteral("/music/a\uFEFFb.flac");
        QTest::newRow("U+FEFF at the end") << QStringLiteral("/music/ab.flac\uFEFF");
        QTest::newRow("astral characters") << QStringLiteral("\U0001F3B5 \U00020000/\U0001D11E");
        QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral("\uFFFE\uFFFFx");
        QTest::newRow("escapes") << QStringLiteral("\\ufeff \"q\" \t\u0001");
        QTest::newRow("empty") << QString();
    }
    void savedEntryTextsRoundTripExactly()
    {
        QFETCH(QString, text);
        // Every member holds the text; the url only where it is not blank
        // (a blank one is never saved).
        const Entry entry{text.trimmed().isEmpty() ? QStringLiteral("/music/x.flac") : text, text, text, text, text};
        const QList<Entry> entries{entry, Entry{QStringLiteral("/music/b.flac"), text, {}, {}, {}}};
        // The JSON pair is checked directly, then through the store, then through the file
        // reopened as INI after sync.
        QCOMPARE(PlaybackQueue::entriesFromJson(PlaybackQueue::entriesToJson(entries)), entries);
        QVERIFY(PlaybackQueue::savePlaylist(QStringLiteral("exact"), entries));
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(QStringLiteral("exact")), entries);
        // Also from the file as another process reads it.
        defaultStore().sync();
        QSettings fresh(defaultStore().fileName(), QSettings::IniFormat);
        QCOMPARE(PlaybackQueue::entriesFromJson(
                     fresh.value(QStringLiteral("playbackQueue/savedPlaylists/exact")).toByteArray()),
                 entries);
    }

    // Playlists stored before U+FEFF was written as an escape load as they did.
    void earlierStoredMarksLoadAsBefore()
    {
        // These bytes put the mark raw in the JSON text instead of as an escape. The expected
        // result drops the leading mark from the url, keeps the one inside the title, and yields
        // no entry for the second element.
        writeStoredPlaylist(QStringLiteral("old"), "[{\"url\":\"\xEF\xBB\xBF/m/a.flac\",\"title\":\"a\xEF\xBB\xBF b\"},"
                                                  "{\"url\":\"\xEF\xBB\xBF\"}]");
        const QList<Entry> loaded = PlaybackQueue::loadSavedPlaylist(QStringLiteral("old"));
        QCOMPARE(loaded, (QList<Entry>{Entry{QStringLiteral("/m/a.flac"), QStringLiteral("a\uFEFF b"), {}, {}, {}}}));
    }

    // Text pasted from a file can bring its byte-order mark along; saved with
    // it, the list would show two names that look the same.
    void savedNamesLoseLeadingByteOrderMarks_data()
    {
        // cleanPlaylistName strips leading marks mixed with surrounding whitespace, also trims
        // trailing blanks, and keeps a mark inside the name; a name of only marks and blanks
        // cleans to empty.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved"); // empty: nothing saved
        QTest::newRow("leading mark") << "\uFEFF아침 목록" << "아침 목록";
        QTest::newRow("marks and blanks") << " \uFEFF\uFEFF  아침 목록 " << "아침 목록";
        QTest::newRow("mark inside is kept") << "아침\uFEFF목록" << "아침\uFEFF목록";
        QTest::newRow("only marks") << "\uFEFF \uFEFF" << "";
    }
    void savedNamesLoseLeadingByteOrderMarks()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        QCOMPARE(PlaybackQueue::cleanPlaylistName(name), saved);
        // savePlaylist succeeds exactly when the cleaned name is non-empty.
        QCOMPARE(PlaybackQueue::savePlaylist(name, entriesFor({"/music/a.flac"})), !saved.isEmpty());
        QCOMPARE(PlaybackQueue::savedPlaylistNames(), saved.isEmpty() ? QStringList{} : QStringList{saved});
        if (!saved.isEmpty()) {
            QCOMPARE(PlaybackQueue::loadSavedPlaylist(saved).size(), 1);
            // Saving the clean name again replaces the list instead of adding a twin.
            QVERIFY(PlaybackQueue::savePlaylist(saved, entriesFor({"/music/b.flac"})));
            QCOMPARE(PlaybackQueue::savedPlaylistNames(), QStringList{saved});
        }
    }

    // Spaces, brackets and non-Latin letters are not encoded, so the stored key equals the name. A
    // playlist planted under a plain key is listed and loaded as it is.
    void namesWithoutSpecialCharactersKeepTheirStoredForm()
    {
        const QString name = QStringLiteral("여름 노래 [2024]");
        QVERIFY(PlaybackQueue::savePlaylist(name, entriesFor({"a"})));
        QCOMPARE(storedPlaylistKeys(), QStringList{name});
        // A playlist stored by name elsewhere is listed and loaded as it is.
        writeStoredPlaylist(QStringLiteral("기존"), R"([{"url":"x"}])");
        QVERIFY(PlaybackQueue::savedPlaylistNames().contains(QStringLiteral("기존")));
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(QStringLiteral("기존")).size(), 1);
    }

    // Stored form is compact JSON with keys in alphabetical order, as QJsonObject orders them, and
    // empty members are written as "" rather than omitted.
    void savedPlaylistIsCompactJsonWithAllMembers()
    {
        const QList<Entry> entries{Entry{QStringLiteral("/m/a.flac"), QStringLiteral("T"), {}, {},
                                         QStringLiteral("local")}};
        QVERIFY(PlaybackQueue::savePlaylist(QStringLiteral("one"), entries));
        const QByteArray stored =
            defaultStore().value(QStringLiteral("playbackQueue/savedPlaylists/one")).toByteArray();
        QCOMPARE(stored, QByteArrayLiteral(
                             R"([{"artist":"","artworkUrl":"","source":"local","title":"T","url":"/m/a.flac"}])"));
    }

    // A second save under an existing name overwrites its entries and adds no second name.
    void saveReplacesPlaylistOfTheSameName()
    {
        QVERIFY(PlaybackQueue::savePlaylist(QStringLiteral("x"), entriesFor({"a", "b"})));
        QVERIFY(PlaybackQueue::savePlaylist(QStringLiteral("x"), entriesFor({"c"})));
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(QStringLiteral("x")), entriesFor({"c"}));
        QCOMPARE(PlaybackQueue::savedPlaylistNames(), QStringList{QStringLiteral("x")});
    }

    // A name that is empty or only whitespace, or entries with no non-blank url, are refused and
    // nothing is written to the store.
    void saveRefusesBlankNameOrEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("empty name") << "" << QStringList{"a"};
        QTest::newRow("blank name") << " \t " << QStringList{"a"};
        QTest::newRow("no entries") << "x" << QStringList{};
        QTest::newRow("only blank urls") << "x" << QStringList{"", "   "};
    }
    void saveRefusesBlankNameOrEntries()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, urls);
        QVERIFY(!PlaybackQueue::savePlaylist(name, entriesFor(urls)));
        QCOMPARE(storedPlaylistKeys(), QStringList{});
    }

    // Trimming happens only on save; load and remove look up the given name exactly, so the
    // untrimmed form finds nothing.
    void nameIsTrimmedOnSaveOnly()
    {
        QVERIFY(PlaybackQueue::savePlaylist(QStringLiteral("  mix  "), entriesFor({"a"})));
        QCOMPARE(PlaybackQueue::savedPlaylistNames(), QStringList{QStringLiteral("mix")});
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(QStringLiteral("  mix  ")), QList<Entry>{});
        QVERIFY(!PlaybackQueue::removeSavedPlaylist(QStringLiteral("  mix  ")));
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(QStringLiteral("mix")), entriesFor({"a"}));
        QVERIFY(PlaybackQueue::removeSavedPlaylist(QStringLiteral("mix")));
    }

    // The playlist calls go through an instance here, yet they leave its queue, its index and its
    // signals untouched.
    void savingLeavesTheQueueAlone()
    {
        PlaybackQueue queue;
        queue.setQueue(entriesFor({"q1", "q2"}), 1);
        QSignalSpy queueSpy(&queue, &PlaybackQueue::queueChanged);
        QSignalSpy currentSpy(&queue, &PlaybackQueue::currentChanged);
        QVERIFY(queue.savePlaylist(QStringLiteral("s"), entriesFor({"z"})));
        QCOMPARE(queue.loadSavedPlaylist(QStringLiteral("s")), entriesFor({"z"}));
        QVERIFY(queue.removeSavedPlaylist(QStringLiteral("s")));
        QCOMPARE(queue.urls(), (QStringList{"q1", "q2"}));
        QCOMPARE(queue.currentIndex(), 1);
        QCOMPARE(queueSpy.count() + currentSpy.count(), 0);
    }

    // Truncated JSON, non-text bytes, a lone object, a number and empty data all load as an empty
    // list, as does a name with no stored value.
    void malformedStoredPlaylistLoadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not json") << QByteArray("[{\"url\":\"a\"");
        QTest::newRow("garbage bytes") << QByteArray("\xff\xfe\x00\x01", 4);
        QTest::newRow("object") << QByteArray(R"({"url":"a"})");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("empty") << QByteArray();
    }
    void malformedStoredPlaylistLoadsEmpty()
    {
        QFETCH(QByteArray, stored);
        writeStoredPlaylist(QStringLiteral("bad"), stored);
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(QStringLiteral("bad")), QList<Entry>{});
        QCOMPARE(PlaybackQueue::loadSavedPlaylist(QStringLiteral("missing")), QList<Entry>{});
    }

    // Non-object elements, elements without a url and those with a blank url are skipped;
    // non-string members such as a number or null load as empty strings, and escaped slashes are
    // decoded by the JSON parser.
    void loadSkipsElementsWithoutUsableUrl()
    {
        writeStoredPlaylist(QStringLiteral("mixed"),
                            "[1, {\"title\":\"no url\"}, {\"url\":\"  \"},"
                            " {\"url\":\"u\",\"title\":5,\"artist\":null,\"source\":\"stream\"},"
                            " \"text\", {\"url\":\"v\",\"artworkUrl\":\"https:\\/\\/a\\/b.jpg\"}]");
        const QList<Entry> loaded = PlaybackQueue::loadSavedPlaylist(QStringLiteral("mixed"));
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0), (Entry{QStringLiteral("u"), {}, {}, {}, QStringLiteral("stream")}));
        QCOMPARE(loaded.at(1), (Entry{QStringLiteral("v"), {}, {}, QStringLiteral("https://a/b.jpg"), {}}));
    }

    void entryTravelsThroughTheMetaTypeSystem()
    {
        PlaybackQueue queue;
        // Both the entry type and a list of it must be known to the meta-type system by name, and
        // a list must survive a QVariant round trip unchanged.
        QVERIFY(QMetaType::fromName("PlaybackQueue::Entry").isValid());
        QVERIFY(QMetaType::fromName("QList<PlaybackQueue::Entry>").isValid());
        const QList<Entry> list = entriesFor({"a", "b"});
        const QVariant v = QVariant::fromValue(list);
        QCOMPARE(v.value<QList<Entry>>(), list);
    }
};

QUENLARK_TEST_MAIN(TestPlaybackQueue)
#include "tst_playbackqueue.moc"
