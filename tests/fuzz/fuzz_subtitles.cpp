// Online-subtitle replies and names: search replies give only hits with a
// file id; a server's file name becomes a plain subtitle file name that stays
// in its folder; translation pieces rejoin to the text and keep the limit;
// a release checksum list gives a 64-digit lower-case digest or nothing; a
// subtitle handed to libmpv has no event longer than an event may be, in any
// format it is taken for, and telling a page from a subtitle never fails; an
// edit list's parts lie within it and read back the same once replaced.
#include "FuzzSupport.h"

#include "engine/EditList.h"
#include "engine/SubtitleBounds.h"
#include "online/SubtitleDownloader.h"
#include "online/YtdlpManager.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        R"({"data":[{"attributes":{"language":"ko","download_count":5,"ratings":7.5,"hearing_impaired":true,)"
        R"("files":[{"file_id":123,"file_name":"a.srt"}]}},{"attributes":{"files":[]}}]})",
        R"({"data":[{"attributes":{"files":[{"file_id":"x","file_name":"../../b.ass"}]}}]})",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef  yt-dlp\n",
        "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n\xea\xb0\x80\n",
        "..\\..\\evil.exe",
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
        "<SAMI><BODY><SYNC Start=0><P>" + QByteArray(20000, 'x') + "<SYNC Start=9><P>b",
        "1\n00:00:00,500 --> 00:00:15,000\n" + QByteArray(200000, 'x') + "\n\n2\n00:00:16,000 --> 00:00:17,000\nb\n",
        "[Events]\nDialogue: 0,0:00:00.00,0:00:15.00,Default,,0,0,0,," + QByteArray(9000, 'x') + "\n",
        "# mpv EDL v0\n!new_stream\nclip.mp4,1,length=2\n%7%a;b.srt;file=c.srt\n#x;y\n!track_meta,lang=ko"};
    prepare(argc, argv, seeds);
    return 0;
}

namespace {

// The events a line holds: SAMI and RealText keep their events' tags
// (<SYNC ...>, <time ...>) on the line, several to a line; every other
// format has at most one event on a line.
QList<QStringView> eventsOnLine(QStringView line)
{
    QList<QStringView> events;
    qsizetype from = 0;
    for (qsizetype at = 1; at < line.size(); ++at) {
        if (line.at(at) != QLatin1Char('<'))
            continue;
        const QStringView tag = line.mid(at + 1, 4);
        if (tag.compare(QLatin1String("sync"), Qt::CaseInsensitive) == 0
            || tag.compare(QLatin1String("time"), Qt::CaseInsensitive) == 0) {
            events.append(line.mid(from, at - from));
            from = at;
        }
    }
    events.append(line.mid(from));
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const QJsonArray hits = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("data")).toArray();
    for (const SubtitleResult &hit : SubtitleDownloader::parseSearchResults(hits))
        check(!hit.fileId.isEmpty(), "a hit without a file id");
    if (const auto results = SubtitleDownloader::searchResults(bytes))
        check(results->size() <= hits.size(), "more hits than the reply holds");

    const QString text = QString::fromUtf8(bytes);
    const QString name = SubtitleDownloader::safeSubtitleName(text);
    check(!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')),
          "a saved name with a folder in it");
    check(!name.startsWith(QLatin1Char('.')), "a hidden or parent name");
    check(QFileInfo(QStringLiteral("/v/") + name).absolutePath() == QLatin1String("/v"), "a name leaving the folder");

    const int limit = 1 + int(size % 64);
    const QStringList pieces = SubtitleDownloader::chunksForTranslation(text, limit < 2 ? 2 : limit);
    check(pieces.join(QString()) == text, "pieces that do not rejoin to the text");
    for (const QString &piece : pieces)
        check(!piece.isEmpty() && piece.size() <= (limit < 2 ? 2 : limit), "a piece over the limit");

    for (const char *suffix : {"srt", "ass", "smi", "rt", "lrc"}) {
        const SubtitleBounds::Bounded bounded = SubtitleBounds::bound(text, QString::fromLatin1(suffix));
        for (const QStringView line : QStringView(bounded.text).split(QLatin1Char('\n'))) {
            for (const QStringView event : eventsOnLine(line))
                check(event.size() <= SubtitleBounds::kMaxEventChars, "an event longer than an event may be");
        }
        check(bounded.changes.cut >= 0 && bounded.changes.dropped >= 0
                  && (bounded.changes.any() || bounded.text == text),
              "text changed without a cut");
    }
    (void)SubtitleBounds::notSubtitleReason(bytes);

    // An edit list's parts, each replaced where it lies, read back the same.
    if (const std::optional<QList<EditList::Part>> parts = EditList::parts(bytes)) {
        QList<std::pair<EditList::Part, QByteArray>> same;
        for (const EditList::Part &part : *parts) {
            check(part.at >= 0 && part.length >= part.name.size() && part.at + part.length <= bytes.size(),
                  "a part outside the list");
            same.append({part, part.name});
        }
        const std::optional<QList<EditList::Part>> again = EditList::parts(EditList::replaced(bytes, same));
        check(again && again->size() == parts->size(), "a list rewritten reads as other parts");
        for (qsizetype i = 0; again && i < again->size() && i < parts->size(); ++i)
            check(again->at(i).name == parts->at(i).name, "a part rewritten reads as another");
    }

    const QByteArray digest = YtdlpManager::releaseDigest(bytes, QStringLiteral("yt-dlp"));
    check(digest.isEmpty() || digest.size() == 64, "a digest of the wrong length");
    for (char c : digest)
        check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "a digest that is not lower-case hex");
    return 0;
}
