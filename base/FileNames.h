#pragma once

#include <QString>

// Tells network addresses from local file names, and makes names absolute.
class FileNames
{
public:
    // True for text that starts with an address scheme: "http://", "smb://",
    // "file://" ...
    static bool hasScheme(const QString &text);

    // `name` made absolute against `folder` and cleaned ("." and ".." taken
    // out). Unlike QDir::absoluteFilePath, a name that starts with ":" is an
    // ordinary relative file name here, not one of Qt's resource paths.
    static QString absolute(const QString &name, const QString &folder);

    // The name a person reads for a file or an address: a local file's name,
    // or an address's last path segment decoded ("한글 영상.mp4", not
    // "%ED%95%9C..."), without its query, which may carry a token. An address
    // with no file name in its path comes back whole, with its secrets removed.
    // Cut to the length the views show (DisplayText::bounded).
    static QString shownName(const QString &pathOrUrl);

    // The type a file name ends in, lower-cased: the text after the last dot
    // of its last part ("mp3" of "a/b.MP3"); empty when there is none, or when
    // that text is longer than any type's (a name of megabytes is then not
    // copied to be looked at).
    static QString suffixOf(const QString &path);
};
