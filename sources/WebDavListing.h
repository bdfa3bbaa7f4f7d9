#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// Reads the multistatus reply of a WebDAV "PROPFIND" (Depth 1): one entry per
// <response> element of the "DAV:" namespace, whatever prefix the server gives
// it, so a resource's name and type always come from its own response. Pure
// and bounds-checked: malformed bytes give the entries read before the fault.
class WebDavListing
{
public:
    struct Entry
    {
        QString href;        // as the server wrote it
        QString displayName; // empty when the server sent none
        QString contentType; // empty when the server sent none
        bool isCollection = false;
    };

    // The listing request's body.
    static QByteArray propfindBody();

    static QList<Entry> parse(const QByteArray &body);
    // The same entries handed over one at a time as they are read, none
    // kept: a reply of half a million names is never held twice. False when
    // the reply is no listing at all (its first element is no DAV:
    // multistatus: a web page, JSON, bytes that are no XML).
    static bool forEachEntry(const QByteArray &body, const std::function<void(const Entry &)> &take);

    // Whether the name (a path or a file name) ends in one of the media
    // extensions the page lists, compared without case.
    static bool isMediaName(const QString &name);

    // The file name of a resolved address, percent-decoded ("한글.mkv").
    static QString fileNameOf(const QUrl &url);

    // One line of the page's file list: its text and the address it plays.
    struct Row
    {
        QString text;
        QString href; // absolute, on the listing's server
    };
    // The media files of a reply, as the page lists them: hrefs resolved
    // against `base` (the address that answered), folders, other files and
    // addresses off that server (ListedAddress) left out. Pure, so it runs
    // off the GUI thread.
    // At most MaxRows of them are kept; total counts them all.
    struct Rows
    {
        QList<Row> shown;
        qsizetype total = 0;
        bool listing = false; // the reply was a listing (see forEachEntry)
    };
    static Rows mediaRows(const QByteArray &body, const QUrl &base);

    // The most rows one listing shows: a list longer than this is no use to
    // browse, and filling it would hold up the window.
    static constexpr qsizetype MaxRows = 20000;
};
