// Redaction of option strings and the lines libmpv writes about them: the
// input gives a header's name, other headers' values, the text around the
// line and a name for a helper argument; a secret value is placed in each
// form libmpv logs (options being set, per-file options of a command,
// header fields, yt-dlp arguments, command values) and must never come out.
// Whatever the text, redacting twice changes nothing, and the address form
// the player keeps holds no user information or token.
#include "FuzzSupport.h"

#include "base/DisplayText.h"
#include "base/HttpHeaders.h"
#include "base/Redaction.h"

#include <QRegularExpression>

using namespace quenlark::fuzz;

namespace {

const QString kSecret = QStringLiteral("S3cr3tVa1ue");

// No line break, quote or comma: those end a value in libmpv's lines.
QString plainText(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    static const QRegularExpression stops(QStringLiteral("[\\r\\n'\",]"));
    text.remove(stops);
    return text;
}

void checkHidden(const QString &line, const char *what)
{
    const QString shown = redactText(line);
    check(!shown.contains(kSecret), what);
    check(redactText(shown) == shown, "redacting a redacted line changes it");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Header name, another header's value, text before, text after, argument name.
    const QList<QByteArray> seeds{literal("Authorization\0" "one two\0" "[cplayer] \0" " (flags = 16)\0" "password"),
                                  literal("Api-Key\0" "x\0" "Run command: \0" "\0" "video-password"),
                                  literal("X-Naver-Client-Secret\0" "a:b\0" "\0" "tail\0" "username"),
                                  literal("Cookie\0" "%5%\0" "GET \0" " ok\0" "ap-password")};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const QList<QByteArray> parts = bytes.split('\0');
    const QString name = QString::fromUtf8(parts.value(0)).trimmed();
    const QString otherValue = QString::fromUtf8(parts.value(1));
    const QString before = plainText(parts.value(2));
    const QString after = plainText(parts.value(3));
    const QString argument = plainText(parts.value(4)).remove(QRegularExpression(QStringLiteral("[^\\w-]")));

    // Any text at all redacts stably, also repeated far past libFuzzer's
    // 4 KB (to hundreds of kilobytes, where redaction cuts it first).
    const QString any = QString::fromUtf8(bytes);
    const QString once = redactText(any);
    check(redactText(once) == once, "redacting twice changes the text");
    const QString longOnce = redactText(QString::fromUtf8(repeatedTo(bytes, 300000)));
    check(longOnce.size() <= 2 * DisplayText::kMaxShownChars, "a long line comes out longer than the bound");
    check(redactText(longOnce) == longOnce, "redacting a long line twice changes it");
    check(withoutCredentials(withoutCredentials(any)) == withoutCredentials(any), "cleaning an address twice");
    if ((before + after + otherValue + name + argument).contains(kSecret.left(4)))
        return 0;

    // The header option of a file, as the engine builds it and libmpv logs it.
    const HttpHeader other{QStringLiteral("X-Other"), otherValue};
    const HttpHeader credential{name, QStringLiteral("Bearer ") + kSecret};
    if (HttpHeaderFields::isAcceptable(credential) && HttpHeaderFields::isCredentialName(name)) {
        for (const HttpHeaders &headers : {HttpHeaders{credential}, HttpHeaders{other, credential}}) {
            bool ok = false;
            const QString options = HttpHeaderFields::loadOption(headers, &ok);
            if (!ok)
                continue;
            check(options.startsWith(QStringLiteral("http-header-fields=")), "the option names its headers");
            const QString value = options.mid(options.indexOf(QLatin1Char('=')) + 1);
            if (value.contains(QLatin1Char('\'')) || value.contains(QLatin1Char('"')))
                continue; // a quote in another header's value ends libmpv's quoting early
            checkHidden(QStringLiteral("Setting option 'http-header-fields' = '%1' (flags = 16)").arg(value),
                        "a header survives an option being set");
            checkHidden(QStringLiteral("Run command: loadfile, flags=64, args=[url=\"http://h/a\", "
                                       "flags=\"replace\", options=\"%1\"]")
                            .arg(options),
                        "a header survives a loadfile command");
        }
    }

    // libavformat's options set as a map, as libmpv writes them once set:
    // quotes of their own inside, whatever a cookie holds; a list of cookies
    // one a line, which libmpv hands on a line at a time.
    // (A carriage return ends a line as a line break does; no cookie holds one.)
    const QString cookies = QStringLiteral("a=%1; domain=h; path=/").arg(QString(otherValue).remove(QLatin1Char('\r')))
                            + QLatin1Char('\n')
                            + argument + QLatin1Char('=') + kSecret + QStringLiteral("; path=/");
    const QString map = QStringLiteral("Set property: file-local-options/stream-lavf-o={\"cookies\":\"%1\"} -> 1")
                            .arg(cookies);
    const QString read = redactPieces(map.split(QLatin1Char('\n'))).lines.join(QLatin1Char('\n'));
    check(!read.contains(kSecret), "a cookie survives a map of options");

    // A credential header field wherever it stands in a line (as a word of
    // its own: glued to a word before it, it would be another name).
    static const QRegularExpression glued(QStringLiteral("[\\w.!#$%&'*+^`|~-]$"));
    if (HttpHeaderFields::isCredentialName(name) && HttpHeaderFields::isAcceptable({name, kSecret})
        && !glued.match(before).hasMatch())
        checkHidden(before + name + QStringLiteral(": ") + kSecret + after, "a header field value survives");

    // The helper's arguments, space- or comma-separated, and its raw options.
    const QString secretArgument = argument + QStringLiteral("password");
    checkHidden(before + QStringLiteral(" --") + secretArgument + QLatin1Char(' ') + kSecret + after,
                "a helper argument survives");
    checkHidden(QStringLiteral("args=[args=\"yt-dlp,--%1,%2,%3\"]").arg(secretArgument, kSecret, after),
                "a helper argument in a list survives");
    checkHidden(QStringLiteral("Run command: change-list, flags=64, args=[name=\"ytdl-raw-options\", "
                               "operation=\"append\", value=\"%1=%2%3\"]")
                    .arg(argument, kSecret, after),
                "a raw helper option survives");

    // An address with a password and a token, as the player keeps it.
    const QString host = QString::fromUtf8(parts.value(0)).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")));
    if (!host.isEmpty()) {
        const QString address = QStringLiteral("smb://user:%1@%2/share/a.mkv?x=1&access_token=%1").arg(kSecret, host);
        check(!withoutCredentials(address).contains(kSecret), "an address keeps a secret");
    }
    return 0;
}
