#pragma once

#include <QByteArray>
#include <QFile>

namespace quenlark::test {

// Whether the peak tells what a step kept: AddressSanitizer holds freed
// memory back for a while (its quarantine), so under it every byte that
// passed through counts, kept or not.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakShowsWhatIsKept = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeakShowsWhatIsKept = false;
#else
constexpr bool kPeakShowsWhatIsKept = true;
#endif
#else
constexpr bool kPeakShowsWhatIsKept = true;
#endif

// The process's peak resident memory (VmHWM), in bytes; -1 when unknown.
inline qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts a new peak from the memory held now, so that peakResidentBytes()
// afterwards tells what one step added at its worst.
inline bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace quenlark::test
