// Titles and tags as the views show them: control characters (tabs, line
// breaks, escapes) become spaces instead of boxes or a split label, in the
// title bar, the transport bar, the music view and file names; a very long
// title ends in "…" instead of being cut. A name of megabytes, from any
// source, reaches no view longer than the bound the views keep.
#include "base/FileNames.h"
#include "engine/PlaybackQueue.h"
#include "music/MusicWidget.h"
#include "music/TrackInfo.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "player/PlaylistWidget.h"
#include "player/TitleBar.h"
#include "sources/WebDavListing.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QListWidget>

namespace {

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// What a view shows for a title, by the view's name.
QString shownBy(const QString &view, const QString &title)
{
    if (view == QLatin1String("file name") || view == QLatin1String("title bar")) {
        // The window shows a file without a title by its name.
        TitleBar bar;
        bar.setMediaTitle(view == QLatin1String("title bar")
                              ? title
                              : FileNames::shownName(QStringLiteral("/music/") + title + QStringLiteral(".mp3")));
        return bar.findChild<QLabel *>(QStringLiteral("titleLabel"))->toolTip();
    }
    if (view == QLatin1String("transport bar")) {
        ControlBar bar;
        bar.setMediaTitle(QString(), title, QString());
        return bar.findChild<QLabel *>(QStringLiteral("titleLabel"))->toolTip();
    }
    MusicWidget music(nullptr);
    TrackInfo info;
    info.title = title;
    info.artist = title;
    info.album = title;
    music.setTrackInfo(info);
    const QString artist = music.findChild<QLabel *>(QStringLiteral("musicArtist"))->text();
    const QString album = music.findChild<QLabel *>(QStringLiteral("musicAlbum"))->text();
    const QString shown = music.findChild<QLabel *>(QStringLiteral("musicTitle"))->text();
    return shown == artist && shown == album ? shown : QStringLiteral("(title, artist, album differ)");
}

// Every text a view shows for `name` (label texts and tool tips, rows), by
// the source it came through.
QStringList allShownBy(const QString &source, const QString &name)
{
    if (source == QLatin1String("local file name"))
        return {FileNames::shownName(QStringLiteral("/music/") + name + QStringLiteral(".mp3"))};
    if (source == QLatin1String("address"))
        return {FileNames::shownName(QStringLiteral("http://127.0.0.1/") + name + QStringLiteral(".mp3?t=1"))};
    if (source == QLatin1String("title bar")) {
        TitleBar bar;
        bar.setMediaTitle(name);
        const auto *label = bar.findChild<QLabel *>(QStringLiteral("titleLabel"));
        return {label->text(), label->toolTip()};
    }
    if (source == QLatin1String("transport bar")) {
        ControlBar bar;
        bar.setMediaTitle(name, name, name);
        const auto *label = bar.findChild<QLabel *>(QStringLiteral("titleLabel"));
        return {label->text(), label->toolTip()};
    }
    if (source == QLatin1String("music view")) {
        MusicWidget music(nullptr);
        TrackInfo info;
        info.title = info.artist = info.album = name;
        music.setTrackInfo(info);
        QStringList shown;
        for (const char *label : {"musicTitle", "musicArtist", "musicAlbum"})
            shown << music.findChild<QLabel *>(QLatin1String(label))->text()
                  << music.findChild<QLabel *>(QLatin1String(label))->toolTip();
        return shown;
    }
    if (source == QLatin1String("playlist row")) {
        PlaylistWidget playlist;
        playlist.addItem(QStringLiteral("http://127.0.0.1/") + name + QStringLiteral(".mkv"));
        const QListWidgetItem *row = playlist.findChild<QListWidget *>()->item(0);
        return {row->text(), row->toolTip()};
    }
    if (source == QLatin1String("WebDAV listing row")) {
        const QByteArray body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/"
                                + name.toUtf8() + ".mp4</D:href><D:propstat><D:prop><D:resourcetype/>"
                                "</D:prop></D:propstat></D:response></D:multistatus>";
        const QList<WebDavListing::Row> rows = WebDavListing::mediaRows(body, QUrl(QStringLiteral("http://127.0.0.1/dav/"))).shown;
        return rows.size() == 1 ? QStringList{rows.first().text} : QStringList{};
    }
    if (source == QLatin1String("queue entry")) {
        PlaybackQueue queue;
        PlaybackQueue::Entry entry;
        entry.url = QStringLiteral("/music/a.mp3");
        entry.title = entry.artist = name;
        queue.append(entry);
        return {queue.currentEntry().title, queue.currentEntry().artist};
    }
    OsdWidget osd;
    osd.showMessage(QStringLiteral("재생목록에 추가: ") + name, 1000);
    return {osd.text()};
}

} // namespace

class TestDisplayedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlCharactersShowAsSpaces_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        const QList<QPair<const char *, QString>> titles{
            {"tab", QStringLiteral("가수\t노래")},
            {"line break", QStringLiteral("첫 줄\n둘째 줄")},
            {"carriage return and line break", QStringLiteral("A\r\nB")},
            {"escape and bell", QStringLiteral("A\x1b\x07") + QStringLiteral("B")},
            {"delete and C1 control", QStringLiteral("A") + QChar(0x7f) + QChar(0x85) + QStringLiteral("B")},
            {"line separator", QStringLiteral("A") + QChar(QChar::LineSeparator) + QStringLiteral("B")},
        };
        const QStringList expected{QStringLiteral("가수 노래"), QStringLiteral("첫 줄 둘째 줄"), QStringLiteral("A  B"),
                                   QStringLiteral("A  B"), QStringLiteral("A  B"), QStringLiteral("A B")};
        for (const QString &view : {QStringLiteral("file name"), QStringLiteral("title bar"),
                                   QStringLiteral("transport bar"), QStringLiteral("music view")})
            for (int i = 0; i < titles.size(); ++i)
                QTest::addRow("%s, %s", qPrintable(view), titles.at(i).first)
                    << view << titles.at(i).second << expected.at(i);
        // Text without control characters is shown as it is.
        QTest::newRow("music view, plain Korean with a joiner")
            << QStringLiteral("music view") << QStringLiteral("노래 \u200d제목") << QStringLiteral("노래 \u200d제목");
    }

    void controlCharactersShowAsSpaces()
    {
        QFETCH(QString, view);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QString text = shownBy(view, title);
        if (view == QLatin1String("file name"))
            text.chop(4); // ".mp3"
        QVERIFY(!hasControlCharacters(text));
        QCOMPARE(text, shown);
    }

    // A name of 17,000,000 characters (a server's listing, a tag, a playlist
    // entry) is cut before any view lays it out or the window system gets it.
    void hugeNameIsBounded_data()
    {
        QTest::addColumn<QString>("source");
        for (const char *source : {"local file name", "address", "title bar", "transport bar", "music view",
                                   "playlist row", "WebDAV listing row", "queue entry", "on-screen display"})
            QTest::newRow(source) << QString::fromLatin1(source);
    }

    void hugeNameIsBounded()
    {
        QFETCH(QString, source);
        const QString name = QStringLiteral("긴이름").repeated(17'000'000 / 3) + QStringLiteral("끝");
        const QStringList shown = allShownBy(source, name);
        QVERIFY(!shown.isEmpty());
        for (const QString &text : shown) {
            // A few thousand characters at most; a transport line joins
            // three names, a row or message adds its icon or words.
            QVERIFY2(text.size() <= 16'384, qPrintable(QString::number(text.size())));
            QVERIFY(text.contains(QStringLiteral("긴이름")) || text.isEmpty());
        }
    }

    // A 350-character title in the music view: two lines ending in "…", all
    // of them drawn, and the whole title in the tool tip.
    void longTitleIsElided()
    {
        const QString title = QStringLiteral("아주 긴 제목 Long Title ").repeated(20).left(350);
        MusicWidget music(nullptr);
        music.resize(1152, 560);
        music.show();
        QVERIFY(QTest::qWaitForWindowExposed(&music));
        TrackInfo info;
        info.title = title;
        music.setTrackInfo(info);
        auto *label = music.findChild<QLabel *>(QStringLiteral("musicTitle"));
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->text().size() < title.size());
        QVERIFY(title.startsWith(label->text().chopped(1).trimmed().left(20)));
        QCOMPARE(label->toolTip(), title);
        QTRY_VERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(QStringLiteral("%1 > %2").arg(label->heightForWidth(label->width())).arg(label->height())));

        // A short title is shown whole, without a tool tip.
        info.title = QStringLiteral("짧은 제목");
        music.setTrackInfo(info);
        QCOMPARE(label->text(), info.title);
        QVERIFY(label->toolTip().isEmpty());
    }
};

QUENLARK_TEST_MAIN(TestDisplayedText)
#include "tst_displayedtext.moc"
