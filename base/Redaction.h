#pragma once

#include <QString>
#include <QStringList>

// Removes what must never reach a log, a title or a status page from a path or
// address: user names and passwords in the authority, every value of its
// query (a signed token or a signature may have any name: "st", "hmac"),
// and the values of token-like fragment items and path parameters
// ("access_token", "key", "signature" ...); the names stay.
// A password may hold any character ('#', '?', '@', white space, quotes; a
// '/' where what stands before it is no host): the user information runs
// to the last '@' before the path. Local paths and addresses without secrets
// come back unchanged. Linear in the address's length.
QString redactAddress(const QString &pathOrUrl);

// The address as the player keeps and shows it (recent files, statistics,
// resume positions, titles): without user information, and without the
// token-like query and fragment items at all (not even their names). Local
// paths and addresses without secrets come back unchanged.
QString withoutCredentials(const QString &pathOrUrl);

// Each entry through redactAddress and cut to what a view shows, joined with
// `separator`: for log lines that list the files of a queue.
QString redactAddressList(const QStringList &pathsOrUrls, const QString &separator);

// A text that may quote addresses (a title libmpv made from a file's address,
// "clip.mp4?token=..."), with the user information after each "://" (up to
// the last '@' before the next '/' or the end of the line) removed, every
// value of each address's query and the values of token-like "#name=value"
// or ";name=value" items (and of such "?name=value" or "&name=value" items
// outside an address) replaced by "***". Nothing else is touched, so a title
// such as "Key: C minor" stays as it is. A text of more than twice
// DisplayText::kMaxShownChars is cut to that bound first (ending in "…").
QString redactAddressesInText(const QString &text);

// The title shown and published for the playing `pathOrUrl` (media controls,
// music view, scrobbles, the queue), from libmpv's "media-title" and
// "filename". A title libmpv made from the address itself (the address
// unescaped, then its last part, query included: a token holding an escaped
// "/" leaves its tail there without its name) gives way to the address's
// shown name, which keeps no query; any other title (a tag, a helper's)
// comes back with the addresses in it redacted.
QString titleFromEngine(const QString &mediaTitle, const QString &engineFilename, const QString &pathOrUrl);

// A log line as long as the logs keep one: text of more than twice
// DisplayText::kMaxShownChars cut to that bound first (ending in "…"; an
// address cut inside its user information keeps only its scheme), shorter
// text as it is. redactText and redactAddressesInText cut so; every message
// that reaches standard error is cut so too (LogFiles).
QString boundedLogLine(const QString &text);

// A line of free text (libmpv's and its helpers' log lines, which quote the
// addresses they open, command lines and options included) with every
// secret in it replaced by "***":
// - what redactAddressesInText removes, also where an address is cut short
//   by a space;
// - the values of credential header fields ("Authorization: Basic ...",
//   "Api-Key: ...", see HttpHeaderFields::isCredentialName) and of the
//   authorisation schemes ("Bearer ...", "Basic ...");
// - the whole value of the options that carry headers, cookies, a proxy or
//   helper arguments ("http-header-fields", "stream-lavf-o",
//   "demuxer-lavf-o", "ytdl-raw-options", "cookies", "user-agent",
//   "referrer", "http-proxy"), however libmpv quotes them;
// - the values of command-line options that name a password, user, token,
//   key, secret or cookie ("--password secret", "--username=alice").
// Cut as redactAddressesInText cuts, and linear in the text's length
// whatever it holds. Redacting a redacted line changes nothing.
QString redactText(const QString &text);

// `pathOrUrl` as long as it is, with each character of its secrets
// overwritten by '*': its user information (up to the '@'), every value of
// its query and the values of token-like fragment items and path
// parameters. For text that must keep its length (a process's own argument
// strings, overwritten in place). Local paths come back unchanged.
QString addressBlanked(const QString &pathOrUrl);

// One message that libmpv handed on in pieces: libmpv passes each line of a
// message on alone, so a secret that holds a line break (a password typed
// with one) comes in two, neither of which reads as one. The pieces are
// redacted as the one text they were (redactText); `lines` are those of the
// result, fewer than the pieces when a hidden part held a line break.
// `mayGoOn` tells that the last piece ends where a secret could go on in a
// next one: inside an address, or in a value hidden up to its end.
struct RedactedPieces
{
    QStringList lines;
    bool mayGoOn = false;
};
RedactedPieces redactPieces(const QStringList &pieces);
