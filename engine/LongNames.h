#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

// Names (paths, addresses, titles) as the engine takes them back from
// libmpv. A name far longer than any real one (a local path holds at most
// 4096 bytes, and libavformat opens no longer address) would cost the GUI
// thread a conversion of megabytes at every read, and each copy would stay
// in memory. Such a name is converted only when it is one the engine handed
// to libmpv itself: the engine's own string comes back, shared, no copy.
// Any other long name (a title libmpv made from one, a tag) is cut.
class LongNames
{
public:
    // A name longer than this, in bytes of UTF-8, is long.
    static constexpr qsizetype kLongBytes = 64 * 1024;

    // Whether libmpv's property `name` holds names (a path, a title, the
    // playlist, the file's tags).
    static bool holdsNames(const char *property);
    // Whether `name` is long however it is encoded (a UTF-16 unit takes at
    // least one byte of UTF-8).
    static bool isLong(const QString &name) { return name.size() > kLongBytes; }

    // The UTF-8 form of a name, made on the thread that hands the name to
    // libmpv and filled in before libmpv has it (so before libmpv can give
    // it back).
    struct Encoded
    {
        QByteArray utf8;
        std::atomic_bool ready{false};
    };
    // Keeps long `name` while libmpv's playlist holds it; its UTF-8 form is
    // to be filled in, by whoever converts it, in what this returns.
    std::shared_ptr<Encoded> expect(const QString &name);
    // libmpv's playlist holds none of them any more.
    void clear() { names_.clear(); }
    bool isEmpty() const { return names_.isEmpty(); }

    // libmpv's UTF-8 `text` as a name: a short one converted, a long one the
    // engine handed over its own string, any other long one cut to
    // kLongBytes (never inside a character) and ended in "…".
    QString text(const char *utf8) const;

private:
    struct Name
    {
        QString name;
        std::shared_ptr<Encoded> encoded;
    };
    QList<Name> names_;
};
