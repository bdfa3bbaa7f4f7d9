#pragma once

#include <QString>

struct mpv_handle;

// Files on SMB shares ("smb://server[:port]/share/path"), read for libmpv
// through libsmbclient. Debian's libavformat registers no "smb" protocol,
// yet libmpv reserves that name for it, so the engine hands these addresses
// to libmpv under a scheme of the player's own and reads them back as
// "smb://" wherever it reports a path. libmpv never sees a share's user
// information: it gets a reference in its place ("quenlark-smb://ref-1@server/
// share/file"), which the reader resolves in memory, so no line libmpv logs
// (its commands, "Opening ...", "Failed to open ...") and no property it
// reports holds a password. Read back, an address is again what the user gave
// (user and password are libsmbclient's to use).
class SmbStreams
{
public:
    // Registers the reader with one libmpv handle (after mpv_initialize).
    static bool install(mpv_handle *handle);

    // "smb://..." -> the engine's name for it, its user information replaced
    // by a reference; anything else unchanged.
    static QString toEngineAddress(const QString &address);
    // The engine's name -> "smb://..." with the user information the
    // reference stands for (none when it stands for none on that server);
    // anything else unchanged.
    static QString fromEngineAddress(const QString &address);

    // What went wrong the last time the reader opened or read an address.
    // libmpv reports a failed open only as "could not open", and a read that
    // fails midway (the server went away) only as the end of the file; the
    // reader keeps the reason until the engine asks.
    enum class Failure {
        None,
        AccessDenied,   // the server refused the user (wrong password, no right to the share)
        NotFound,       // no such share, folder or file
        Unreachable,    // no answer from the server at the open
        ConnectionLost, // a read failed before the end of the file
        Other,          // any other failed open
    };
    // Returns the failure recorded for the address ("smb://..." or the
    // engine's name for it) and forgets it. Safe from any thread.
    static Failure takeFailure(const QString &address);
};
