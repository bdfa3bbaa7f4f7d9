#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace quenlark::fuzz {

// The application object a harness's code needs: most parsers need only the
// core one; a harness that builds a widget needs the widgets' (Qt aborts on
// a widget made without it).
enum class Application { Core, Widgets };

// For LLVMFuzzerInitialize: makes the application object the code under test
// expects, and when the first corpus folder named on the command line is
// missing or empty, fills it with the harness's generated seeds first (libFuzzer
// reads its corpus only after this), so every run starts from useful inputs.
void prepare(int *argc, char ***argv, const QList<QByteArray> &seeds,
             Application application = Application::Core);

// A private scratch folder for harnesses that must hand the code a file.
QString scratchFolder();

// Aborts with the message when the condition does not hold: libFuzzer keeps the
// input that made it fail.
void check(bool condition, const char *what);

// A plain picture of that size encoded in that format ("PNG", "JPEG", ...),
// for seeds.
QByteArray pictureBytes(const char *format, QSize size);

// The bytes of a string literal, NULs inside included (seeds with several fields).
template <size_t N>
QByteArray literal(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// `bytes` repeated to at least `length` bytes (empty stays empty): libFuzzer's
// inputs stop at 4 KB, while outside text (a tag, an address) may be
// megabytes long, and a cost that grows faster than the length shows only there.
inline QByteArray repeatedTo(const QByteArray &bytes, qsizetype length)
{
    return bytes.isEmpty() ? bytes : bytes.repeated((length + bytes.size() - 1) / bytes.size());
}

} // namespace quenlark::fuzz
