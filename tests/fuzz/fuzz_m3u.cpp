// M3U and PLS playlists: UTF-8 or the legacy code page, comments,
// indentation, line ends of any kind, PLS numbers in any order. Every entry
// is an address with a scheme or an absolute, cleaned path, and none is
// empty. The first byte chooses the kind.
#include "FuzzSupport.h"

#include "base/FileNames.h"
#include "player/PlaylistWidget.h"

#include <QDir>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        "#EXTM3U\n#EXTINF:123,Artist - Title\n   /music/a b.mp3   \n\n#EXTINF:-1,Clip\n\t/video/clip.mkv\n",
        "\xEF\xBB\xBF#EXTM3U\r\nrelative/c.flac\r\n../up.mkv\r\n:colon.mp3\r\n",
        "#EXTM3U\n#EXTINF:-1,\xc7\xd1\xb1\xb9\n\xc7\xd1\xb1\xb9 \xb3\xeb\xb7\xa1.mp3\n",
        "http://radio.example/live?x=1\nsmb://nas/share/b.mkv\nfile:///music/c.mp3\n",
        "\xe3\x80\x80wide.mp3\xc2\xa0\n  # indented comment\n",
        "P[playlist]\nFile2=b.mp3\nTitle2=B\nFILE1 = /music/a.mp3\nFile1=twice.mp3\nFile-3=x\nNumberOfEntries=2\n",
        "P[playlist]\r\nFile1=http://radio.example/live\r\nFile99999999999999999999=y.mp3\r\nFile3=\r\n"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const QString folder = QStringLiteral("/lists/내 목록");
    const QStringList entries = bytes.startsWith('P') ? PlaylistWidget::parsePls(bytes.mid(1), folder)
                                                      : PlaylistWidget::parseM3u(bytes, folder);
    for (const QString &entry : entries) {
        check(!entry.isEmpty(), "an empty entry");
        if (FileNames::hasScheme(entry))
            continue;
        check(entry.startsWith(QLatin1Char('/')), "a relative entry");
        check(QDir::cleanPath(entry) == entry, "an entry with . or .. left in it");
        check(!entry.contains(QLatin1Char('\n')), "a line break inside an entry");
    }
    return 0;
}
