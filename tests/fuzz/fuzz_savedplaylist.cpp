// Saved playlists: names become settings keys and back, a name is cleaned
// once and for all, and the stored JSON reads back as what was saved.
#include "FuzzSupport.h"

#include "engine/PlaybackQueue.h"

using namespace quenlark::fuzz;
using Entry = PlaybackQueue::Entry;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Seeds serve both halves: names with a BOM, Hangul, slashes and percent escapes, and JSON
    // arrays with blank urls, elements of the wrong type and deep nesting.
    const QList<QByteArray> seeds{
        "late night mix",
        "\xEF\xBB\xBF 내 재생목록 ♪/2024",
        "a%2Fb%5Cc%25\\//",
        R"([{"url":"/m/a.flac","title":"T","artist":"","artworkUrl":"","source":"local"},{"url":"  "}])",
        R"([{"url":"x"},1,"s",null,{"url":{"a":1}},[]])",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
        R"([{"url":"\ufeff","title":"\ufeff\ufeffa","artist":")" "\xEF\xBB\xBF" R"(","source":"\ud83c\udfb5"}])"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);

    // The same bytes are used twice, as a UTF-8 name here and as stored JSON below.
    const QString name = QString::fromUtf8(bytes);
    // A key must decode back to exactly the name, so turning names into keys loses nothing.
    check(PlaybackQueue::playlistNameFromKey(PlaybackQueue::playlistKey(name)) == name, "name to key and back");
    const QString key = PlaybackQueue::playlistKey(name);
    // QSettings treats slash and backslash as group separators, so a key holding one would name a
    // nested group instead of one entry.
    check(!key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')), "a key that splits groups");
    const QString clean = PlaybackQueue::cleanPlaylistName(name);
    // Cleaning must be idempotent: a cleaned name passes through a second cleaning unchanged.
    check(PlaybackQueue::cleanPlaylistName(clean) == clean, "cleaning twice");
    check(!clean.startsWith(QChar(0xFEFF)) && clean == clean.trimmed(), "a leading mark or blank kept");

    // Each entry read back must have a url that is not blank once trimmed.
    const QList<Entry> entries = PlaybackQueue::entriesFromJson(bytes);
    for (const Entry &entry : entries)
        check(!entry.url.trimmed().isEmpty(), "a blank entry read");
    const QByteArray stored = PlaybackQueue::entriesToJson(entries);
    // Storing gives empty bytes exactly when there are no entries, and the stored JSON must read
    // back equal to the list.
    check(stored.isEmpty() == entries.isEmpty(), "entries stored as nothing");
    check(PlaybackQueue::entriesFromJson(stored) == entries, "entries stored and read back");
    return 0;
}
