#pragma once

#include "music/OriginalsWidget.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

// Reads catalogue song records straight from their JSON text. A catalogue of
// thousands of songs read through a JSON document per record spends most of
// its time building and freeing the documents; this reader walks the text
// once and allocates only the texts the record keeps. Artists, durations,
// moods and labels repeat across songs, so each distinct one is made once
// and shared.
//
// It reads only what it plainly understands: an object of strings with
// common escapes, plain numbers, true, false, null and arrays of those, each
// key once. Anything else (nested objects, exponents, surrogate escapes,
// bytes that are not clean UTF-8, repeated keys...) is refused, and the
// caller reads that record through a JSON document, which judges it.
class SongRecordReader
{
public:
    // Reads one array element's text; false, with song untouched, when it is
    // refused.
    bool read(QByteArrayView element, OriginalsWidget::Song *song);

private:
    QString shared(QByteArrayView utf8);

    // Views into the body being read; the reader lives no longer than one read.
    QHash<QByteArrayView, QString> shared_;
};
