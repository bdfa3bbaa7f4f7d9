#include "app/CommandLine.h"

#include "base/FileNames.h"
#include "base/Redaction.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

QCommandLineOption CommandLine::newWindowOption()
{
    return QCommandLineOption(
        QStringList{QStringLiteral("n"), QStringLiteral("new-window")},
        QStringLiteral("새 플레이어 창을 열고 모든 푸레담솔를 공유 PCM 다중 재생 세션으로 전환합니다."));
}

void CommandLine::configure(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addOption(newWindowOption());
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("재생할 파일 경로"), QString());
}

CommandLine::Result CommandLine::process(const QCoreApplication &)
{
    return process(QCoreApplication::arguments());
}

CommandLine::Result CommandLine::process(const QStringList &arguments)
{
    QCommandLineParser parser;
    configure(parser);
    parser.process(arguments);
    Result result;
    result.newWindow = parser.isSet(newWindowOption());
    result.files = normalizeFiles(parser.positionalArguments(), QDir::currentPath());
    return result;
}

CommandLine::OwnArguments::OwnArguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        char *argument = argv[i];
        given_.insert(argument, QString::fromLocal8Bit(argument));
        // One character a byte, so that what is overwritten lines up with the
        // bytes, whatever the encoding.
        const QString bytes = QString::fromLatin1(argument);
        const QString blanked = addressBlanked(bytes);
        for (qsizetype at = 0; at < bytes.size() && at < blanked.size(); ++at) {
            if (blanked.at(at) != bytes.at(at))
                argument[at] = '*';
        }
    }
}

QStringList CommandLine::OwnArguments::arguments(int argc, char **argv) const
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << given_.value(argv[i], QString::fromLocal8Bit(argv[i]));
    return arguments;
}

CommandLine::Result CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    QCommandLineParser parser;
    configure(parser);
    Result result;
    if (!parser.parse(arguments)) {
        result.ok = false;
        result.errorText = parser.errorText();
        return result;
    }
    result.helpRequested = parser.isSet(QStringLiteral("help"));
    result.newWindow = parser.isSet(newWindowOption());
    result.files = normalizeFiles(parser.positionalArguments(), workingDirectory);
    return result;
}

QString CommandLine::normalizeFile(const QString &argument, const QString &workingDirectory)
{
    if (argument.trimmed().isEmpty())
        return {};

    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        const QString host = url.host();
        if (url.isValid() && url.isLocalFile()
            && (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)) {
            QUrl local = url;
            local.setHost(QString());
            const QString path = local.toLocalFile();
            if (path.isEmpty())
                return {}; // "file:" or "file://" name no file at all
            // "file:clip.mkv" names a file relative to the starting folder, which
            // the receiving instance does not share.
            return FileNames::absolute(path, workingDirectory);
        }
        // A file on another host ("file://nas/...") passes on as an address
        // below, for the player to report; "file:%zz" is a file name.
    }

    // Any other scheme ("http://", "rtsp://", "smb://" ...) is an address, not a path.
    if (FileNames::hasScheme(argument))
        return argument;

    // Everything else is a file name, ":name" included (which Qt alone would
    // take for a resource path and leave relative).
    return FileNames::absolute(argument, workingDirectory);
}

QStringList CommandLine::normalizeFiles(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList files;
    files.reserve(arguments.size());
    for (const QString &argument : arguments) {
        const QString file = normalizeFile(argument, workingDirectory);
        if (!file.isEmpty())
            files.append(file);
    }
    return files;
}
