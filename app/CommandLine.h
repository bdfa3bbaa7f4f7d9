#pragma once

#include <QCommandLineOption>
#include <QHash>
#include <QString>
#include <QStringList>

class QCommandLineParser;
class QCoreApplication;

// The player's command line: any number of files or addresses and the
// -n/--new-window switch. Files come back ready to hand to another process:
// relative paths made absolute against the starting folder and file:// addresses
// turned into local paths; other addresses pass unchanged.
class CommandLine
{
public:
    struct Result
    {
        QStringList files;
        bool newWindow = false;
        bool ok = true;             // false: unknown option or missing value
        bool helpRequested = false;
        QString errorText;          // the parser's error when !ok
    };

    static QCommandLineOption newWindowOption();
    // Adds the help option, -n/--new-window and the positional argument "file".
    static void configure(QCommandLineParser &parser);

    // Start-up form: the toolkit's standard handling of help and unknown options
    // applies (it prints and ends the process), then the files are normalised
    // against the current folder.
    static Result process(const QCoreApplication &app);
    // The same for `arguments` (the program name first): those the process
    // was given, as an OwnArguments kept them.
    static Result process(const QStringList &arguments);

    // The process's own argument strings hold addresses as they were given,
    // passwords and query values included, and every user of the machine can
    // read them (/proc/<pid>/cmdline) for as long as the process runs. Made
    // before the application object, an OwnArguments keeps each argument and
    // overwrites, in place, each character of its secrets with '*' (see
    // addressBlanked); local paths and options stay as they are.
    class OwnArguments
    {
    public:
        OwnArguments(int argc, char **argv);
        // The arguments `argv` holds now (the application object takes its own
        // options out of it), each as it was given.
        QStringList arguments(int argc, char **argv) const;

    private:
        QHash<const char *, QString> given_;
    };

    // Non-exiting form for callers and tests: `arguments` includes the program
    // name first, as QCoreApplication::arguments() does.
    static Result parse(const QStringList &arguments, const QString &workingDirectory);

    // One positional argument as the player passes it on; empty for a blank one.
    static QString normalizeFile(const QString &argument, const QString &workingDirectory);
    static QStringList normalizeFiles(const QStringList &arguments, const QString &workingDirectory);
};
