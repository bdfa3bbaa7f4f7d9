// Address redaction in free text: the input is split into the text around an
// address, the address's own parts, the quotes around it, a second
// address's path and more characters for a password; whatever they hold, the
// password and the token never come out, and redacting again changes nothing.
// The input repeated to hundreds of kilobytes comes out cut and stable.
#include "FuzzSupport.h"

#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/Redaction.h"

#include <QRegularExpression>

using namespace quenlark::fuzz;

namespace {

const QString kSecret = QStringLiteral("S3cr3tVa1ue");

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Text before, host, path, text after, the quotes around the address
    // (one byte), the path of a second address on the same line, characters
    // a password holds besides its own.
    const QList<QByteArray> seeds{literal("Failed to open \0" "127.0.0.1:9\0" "/v.mp4\0" "."),
                                  literal("Running: yt-dlp -J -- \0" "h\0" "/a b\0" ""),
                                  literal("args=[url=\"\0" "nas\0" "/x.mkv\0" "\", flags=\"replace\"]"),
                                  literal("x=abc://z\0" "host:80\0" "/@me/a\0" " tail"),
                                  literal("Opening\0" "cdn.example\0" "/v.mp4;v=1\0" "for reading\0" "\1\0" "/a&b=1/v.mp4"),
                                  literal("[ffmpeg] \0" "h\0" "/a=b;c&d/e\0" "\0" "\2\0" "/;x=\""),
                                  literal("Opening \0" "127.0.0.1:445\0" "/v/long.mp4\0" "\0" "\0" "/b\0" "#SmbPw"),
                                  literal("url=\0" "nas\0" "/a.mkv\0" "x\0" "\2\0" "\0" "?a=1@x' \"q"),
                                  literal("\0" "h\0" "/p\0" "\0" "\0" "\0" "pa/ss@h2"),
                                  literal(" title: \0" "h\0" "\0" "\0" "\0" "\0" "a:p:k?a=--pass ://a@")};
    prepare(argc, argv, seeds);
    return 0;
}

namespace {

// The quotes an address may stand in, in a log line.
QString quoted(const QString &address, char choice)
{
    static const QList<QPair<QString, QString>> quotes{{{}, {}},
                                                       {QStringLiteral("'"), QStringLiteral("'")},
                                                       {QStringLiteral("\""), QStringLiteral("\"")},
                                                       {QStringLiteral("<"), QStringLiteral(">")},
                                                       {QStringLiteral("`"), QStringLiteral("`")},
                                                       {QStringLiteral("("), QStringLiteral(")")},
                                                       {QStringLiteral("url="), QStringLiteral(",")}};
    const auto &pair = quotes.at(qsizetype(uchar(choice)) % quotes.size());
    return pair.first + address + pair.second;
}

bool unusable(const QString &host, const QString &path)
{
    static const QRegularExpression badHost(QStringLiteral("[/?#@\\s\"'<>`]"));
    static const QRegularExpression badPath(QStringLiteral("[?#@\\s\"'<>`]"));
    return host.contains(badHost) || host.isEmpty() || path.contains(badPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = bytesOf(data, size).split('\0');
    const QString before = QString::fromUtf8(parts.value(0));
    const QString host = QString::fromUtf8(parts.value(1));
    const QString path = QString::fromUtf8(parts.value(2));
    const QString after = QString::fromUtf8(parts.value(3));
    const char quote = parts.value(4).isEmpty() ? 0 : parts.value(4).at(0);
    const QString secondPath = QString::fromUtf8(parts.value(5));
    const QString passwordTail = QString::fromUtf8(parts.value(6));

    // Free text of any kind redacts stably.
    const QString any = QString::fromUtf8(bytesOf(data, size));
    const QString once = redactText(any);
    check(redactText(once) == once, "redacting twice changes the text");
    check(redactAddress(redactAddress(any)) == redactAddress(any), "redacting an address twice");

    // Long text: the input repeated to just under the length where text is
    // cut (every rule runs over all of it) and far beyond.
    for (const qsizetype length : {qsizetype(2 * DisplayText::kMaxShownChars), qsizetype(300000)}) {
        const QString text = QString::fromUtf8(repeatedTo(bytesOf(data, size), length));
        const QString line = redactText(text);
        const QString title = redactAddressesInText(text);
        check(line.size() <= 2 * DisplayText::kMaxShownChars && title.size() <= 2 * DisplayText::kMaxShownChars,
              "a long text comes out longer than the bound");
        check(redactText(line) == line && redactAddressesInText(title) == title,
              "redacting a long text twice changes it");
    }

    // An address whose host and path hold no space, quote or end of
    // authority (the path may hold ';', '&' and '=').
    if (unusable(host, path) || unusable(host, secondPath)
        || (before + host + path + after + secondPath).contains(kSecret.left(4)))
        return 0;
    const auto address = [&host](const QString &path) {
        return QStringLiteral("http://user:%1@%2%3?access_token=%1&t=1").arg(kSecret, host, path);
    };
    QString line = before + QLatin1Char(' ') + quoted(address(path), quote) + QLatin1Char(' ') + after;
    if (parts.size() > 5)
        line += QLatin1Char(' ') + quoted(address(secondPath), quote);
    const QString shown = redactText(line);
    check(!shown.contains(kSecret), "a secret survives in a line");
    check(!redactAddress(address(path)).contains(kSecret), "a secret survives in an address");
    check(!withoutCredentials(address(path)).contains(kSecret), "a secret survives in a kept address");

    // A query item of any name: its value is a secret too. Blanked in place
    // (a process's own argument), the address keeps its length.
    QString name = after;
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    if (!name.isEmpty()) {
        const QString named = QStringLiteral("http://%2%3?%4=%1&t=1").arg(kSecret, host, path, name);
        check(!redactText(before + QLatin1Char(' ') + quoted(named, quote) + QLatin1Char(' ') + after).contains(kSecret),
              "a query value of any name survives in a line");
        check(!redactAddress(named).contains(kSecret), "a query value of any name survives in an address");
        const QString blanked = addressBlanked(named);
        check(blanked.size() == named.size() && !blanked.contains(kSecret), "a blanked address keeps a secret");
    }
    const QString blanked = addressBlanked(address(path));
    check(blanked.size() == address(path).size() && !blanked.contains(kSecret), "a blanked address keeps a secret");

    // A password holding a line break, in a line libmpv hands on as two:
    // read as the one message it was, neither half comes out.
    const QString broken = before + QStringLiteral(" http://user:") + kSecret.left(6) + QLatin1Char('\n')
                           + kSecret.mid(6) + QLatin1Char('@') + host + path + QLatin1Char(' ') + after;
    const QString joined = redactPieces(broken.split(QLatin1Char('\n'))).lines.join(QLatin1Char('\n'));
    check(!joined.contains(kSecret.left(6)) && !joined.contains(kSecret.mid(6)), "half a broken password survives");

    // Secrets in a path parameter and in a query item after ';' (the '/'
    // keeps the parameter out of the authority when the path is empty).
    const QString parameters = QStringLiteral("http://%2/%3;jsessionid=%1?t=1;sig=%1").arg(kSecret, host, path);
    check(!redactText(before + QLatin1Char(' ') + quoted(parameters, quote) + QLatin1Char(' ') + after).contains(kSecret),
          "a parameter's secret survives in a line");
    check(!redactAddress(parameters).contains(kSecret), "a parameter's secret survives in an address");
    check(!withoutCredentials(parameters).contains(kSecret), "a parameter's secret survives in a kept address");
    check(!FileNames::shownName(parameters).contains(kSecret), "a parameter's secret survives in a shown name");

    // A password as typed, unescaped: it may hold any character. Whole
    // addresses never show it; in a line, where a '/' or a line break could
    // equally end the address, it is hidden when it holds neither.
    const QString typed = QStringLiteral("smb://user:%1%2@%3/share%4").arg(kSecret, passwordTail, host, path);
    check(!redactAddress(typed).contains(kSecret), "a typed password survives in an address");
    check(!withoutCredentials(typed).contains(kSecret), "a typed password survives in a kept address");
    check(!FileNames::shownName(typed).contains(kSecret), "a typed password survives in a shown name");
    static const QRegularExpression endsAddress(QStringLiteral("[/\\r\\n]"));
    if (!passwordTail.contains(endsAddress)) {
        check(!redactText(before + QLatin1Char(' ') + quoted(typed, quote) + QLatin1Char(' ') + after).contains(kSecret),
              "a typed password survives in a line");
    }
    return 0;
}
