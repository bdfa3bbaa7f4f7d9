/*
 * Builds the PROPFIND request body and turns the server's multistatus reply into entries, then
 * into the page's media rows. forEachEntry does all the parsing: it streams the XML through a
 * QBuffer, requires the first element to be DAV:multistatus, gathers one Entry between each
 * DAV:response's start and end tags, and passes each one that has an href to a callback. parse
 * collects those entries into a list. mediaRows resolves each href through ListedAddress, keeps
 * only non-folder entries with a media extension, counts all of them and stores rows only up to
 * MaxRows.
 */
#include "sources/WebDavListing.h"

#include "base/DisplayText.h"
#include "sources/ListedAddress.h"

#include <QBuffer>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

// Elements are matched by namespace URI, not by prefix, so <D:href>, <d:href> and a
// default-namespace <href> all match.
const QString kDav = QStringLiteral("DAV:");

bool isDav(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.namespaceUri() == kDav && xml.name() == name;
}

} // namespace

QByteArray WebDavListing::propfindBody()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                             "<D:displayname/><D:getcontenttype/><D:getcontentlength/></D:prop></D:propfind>");
}

QList<WebDavListing::Entry> WebDavListing::parse(const QByteArray &body)
{
    QList<Entry> entries;
    forEachEntry(body, [&entries](const Entry &entry) { entries.append(entry); });
    return entries;
}

bool WebDavListing::forEachEntry(const QByteArray &body, const std::function<void(const Entry &)> &take)
{
    // Read through a device, the reader decodes the bytes a few kilobytes
    // at a time; given the whole array it would first make a UTF-16 copy of
    // all of it, twice the reply's size.
    QBuffer device;
    device.setData(body);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    Entry current;
    bool inResponse = false;
    // Stays false for an empty body or for bytes with no start element, which makes the call
    // return false.
    bool rootSeen = false;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (!rootSeen) {
                rootSeen = true;
                // Only the first start element is checked. A non-multistatus root returns at once,
                // before take is ever called.
                if (!isDav(xml, QLatin1String("multistatus")))
                    return false;
            } else if (isDav(xml, QLatin1String("response"))) {
                current = Entry();
                inResponse = true;
            } else if (!inResponse) {
                // Elements outside any response, such as a stray displayname directly under the
                // root, are skipped.
                continue;
            } else if (isDav(xml, QLatin1String("href")) && current.href.isEmpty()) {
                current.href = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (isDav(xml, QLatin1String("displayname"))) {
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                // An empty displayname leaves the earlier value in place; of several non-empty
                // ones, the last one wins.
                if (!text.isEmpty())
                    current.displayName = text;
            } else if (isDav(xml, QLatin1String("getcontenttype"))) {
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (!text.isEmpty())
                    current.contentType = text;
            } else if (isDav(xml, QLatin1String("collection"))) {
                // The presence of a DAV:collection element is enough to mark a folder; its
                // contents are never read.
                current.isCollection = true;
            }
        } else if (xml.isEndElement() && inResponse && isDav(xml, QLatin1String("response"))) {
            // A response that has no href is dropped, because nothing can be opened from it.
            if (!current.href.isEmpty())
                take(current);
            inResponse = false;
        }
    }
    // After an XML error partway through, this still returns true if the root was seen; entries
    // already passed to take stay delivered.
    return rootSeen;
}

bool WebDavListing::isMediaName(const QString &name)
{
    static const QStringList extensions = {
        QStringLiteral("mp4"), QStringLiteral("mkv"),  QStringLiteral("avi"), QStringLiteral("mov"),
        QStringLiteral("wmv"), QStringLiteral("mp3"),  QStringLiteral("flac"), QStringLiteral("wav"),
        QStringLiteral("aac"), QStringLiteral("m4a"),  QStringLiteral("ogg"), QStringLiteral("opus"),
    };
    const QString last = name.section(QLatin1Char('/'), -1);
    // Everything after the last dot of the last segment is the extension. "a.tar.MP4" gives "mp4".
    // A path ending in "/" leaves an empty segment and so returns false.
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return extensions.contains(last.mid(dot + 1).toLower());
}

QString WebDavListing::fileNameOf(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
}

WebDavListing::Rows WebDavListing::mediaRows(const QByteArray &body, const QUrl &base)
{
    Rows rows;
    rows.listing = forEachEntry(body, [&rows, &base](const Entry &entry) {
        const QUrl target = ListedAddress::accept(entry.href, base, ListedAddress::Reach::Origin);
        // An empty result from accept is skipped, just like folders and non-media names.
        if (target.isEmpty() || entry.isCollection || !isMediaName(target.path()))
            return;
        // total keeps counting past MaxRows: the 20,001st match is counted but not shown.
        if (++rows.total > MaxRows)
            return;
        const QString name = DisplayText::clean(entry.displayName.isEmpty() ? fileNameOf(target) : entry.displayName);
        // Any content type that does not start with "video", including an empty one, gets the
        // music icon.
        const QString icon = entry.contentType.startsWith(QLatin1String("video")) ? QStringLiteral("🎬")
                                                                                   : QStringLiteral("🎵");
        rows.shown.append({icon + QStringLiteral("  ") + name, target.toString(QUrl::FullyEncoded)});
    });
    return rows;
}
