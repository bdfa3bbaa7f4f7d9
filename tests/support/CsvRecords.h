/*
 * Splits CSV text into records of fields. It works as one pass with a quoted-state flag, and it
 * reports malformed input through *ok while still returning whatever it parsed.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlark::test {

// RFC 4180 reader: quoted fields may hold commas, doubled quotes and line breaks.
inline QList<QStringList> parseCsv(const QString &text, bool *ok)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    // Tracks whether the current field has begun, so a quote that opens a field is told apart from
    // one that turns up after some text.
    bool fieldStarted = false;
    *ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote becomes one literal quote and the loop skips its
                // second half.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // The field is still read as quoted from here on; only the flag records the error.
            if (fieldStarted && !field.isEmpty())
                *ok = false; // a quote inside an unquoted field
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\n')) {
            // A line break ends both the field and the record. A '\r' before it is not special and
            // stays at the end of the field.
            record << field;
            records << record;
            record.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Empty text gives no records and leaves ok true. Text whose last line has no line break loses
    // that line and sets ok false.
    if (quoted || !field.isEmpty() || !record.isEmpty())
        *ok = false; // unterminated quote or missing final line break
    return records;
}

} // namespace quenlark::test
