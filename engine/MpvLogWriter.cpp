/*
 * Gathers consecutive lines of one module and level, redacting the whole run again with each new
 * line; the run is written once redaction says it cannot go on, it reaches kMostPieces, or a
 * differing message or flush() ends it.
 */
#include "engine/MpvLogWriter.h"

#include "base/Redaction.h"

#include <QDebug>

#include <utility>

MpvLogWriter::MpvLogWriter(Sink toFile)
    : toFile_(std::move(toFile))
{
}

void MpvLogWriter::add(const Message &message)
{
    // Flushing before held_ is replaced keeps the finished run's level and prefix on its lines.
    if (!pieces_.isEmpty() && (message.prefix != held_.prefix || message.level != held_.level))
        flush();
    if (pieces_.isEmpty())
        held_ = message;
    pieces_.append(message.text);
    RedactedPieces read = redactPieces(pieces_);
    if (read.mayGoOn && pieces_.size() < kMostPieces) {
        redacted_ = std::move(read.lines);
        return;
    }
    pieces_.clear();
    redacted_.clear();
    write(read.lines);
}

void MpvLogWriter::flush()
{
    if (pieces_.isEmpty())
        return;
    pieces_.clear();
    write(std::exchange(redacted_, {}));
}

void MpvLogWriter::write(const QStringList &lines) const
{
    for (const QString &line : lines) {
        if (held_.toFile && toFile_)
            toFile_(QStringLiteral("[%1][%2] %3").arg(held_.level, held_.prefix, line));
        if (held_.warn)
            qWarning().noquote() << "[MPV]" << held_.prefix << line;
    }
}
