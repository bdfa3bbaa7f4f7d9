#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Writes libmpv's log messages redacted, to libmpv's debug log and (its
// warnings and errors) to standard error. libmpv hands each line of a
// message on alone, so a secret holding a line break (a password typed with
// one, a list of cookies) comes in pieces that no rule recognises one by
// one. A line that ends where a secret could go on (see redactPieces) is held
// until the next message says whether it went on: one of the same module and
// level is taken for its next line, and the two are redacted as one.
//
// Used on one thread, the engine's log thread, in libmpv's order.
class MpvLogWriter
{
public:
    struct Message
    {
        QString level;       // libmpv's level name ("debug", "warn", ...)
        QString prefix;      // the module that wrote it
        QString text;        // one line, without its line break
        bool toFile = false; // written to libmpv's debug log
        bool warn = false;   // printed to standard error
    };
    using Sink = std::function<void(const QString &line)>;

    // `toFile` writes one line of libmpv's debug log.
    explicit MpvLogWriter(Sink toFile);

    void add(const Message &message);
    // Writes what is held as it is: nothing more of it came (a moment after
    // libmpv's last message, and when the engine ends).
    void flush();

private:
    void write(const QStringList &lines) const;

    // A message of more lines than this is not one a secret runs through:
    // the lines held so far are written.
    static constexpr int kMostPieces = 16;

    Sink toFile_;
    Message held_; // the message held, its text aside
    QStringList pieces_;
    QStringList redacted_; // the pieces as they read together
};
