#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>
#include <type_traits>

// Numbers kept in the settings stores. QVariant turns what it cannot read as
// a number (a hand edit, "1e308" for an int, "nan") into 0, which for most
// keys is no default at all (a volume of 0 starts the player muted, and is
// saved again at exit). Here such a value gives the caller's fallback
// instead, with a warning naming the key. Integers accept integral text and
// decimal text within their range (rounded); reals accept finite values.
namespace StoredNumber {

// The value as a whole number within [min, max], or nothing.
std::optional<qint64> integer(const QVariant &stored, qint64 min, qint64 max);
// The value as a finite real number, or nothing.
std::optional<double> real(const QVariant &stored);
// Says once per call that `key` held something unreadable.
void warnUnreadable(const QString &key);
// Says once per call that `key` held a number outside the values it may take.
void warnOutOfRange(const QString &key);

// `stored` as T, or `fallback` (with a warning) when it is there but no T;
// `fallback` without a word when nothing is stored.
template <typename T>
T read(const QVariant &stored, T fallback, const QString &key)
{
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (!stored.isValid())
        return fallback;
    if constexpr (std::is_floating_point_v<T>) {
        const std::optional<double> value = real(stored);
        if (value && *value >= double(std::numeric_limits<T>::lowest()) && *value <= double(std::numeric_limits<T>::max()))
            return T(*value);
    } else {
        // The widest range both T and qint64 hold.
        constexpr qint64 min = std::is_signed_v<T> ? qint64(std::numeric_limits<T>::min()) : 0;
        constexpr qint64 max = sizeof(T) < sizeof(qint64) || std::is_signed_v<T> ? qint64(std::numeric_limits<T>::max())
                                                                                : std::numeric_limits<qint64>::max();
        if (const std::optional<qint64> value = integer(stored, min, max))
            return T(*value);
    }
    warnUnreadable(key);
    return fallback;
}

// The number stored under `key` (as named in the store, see
// SettingsStores::storedKey), or `fallback`.
template <typename T>
T read(const QSettings &store, const QString &key, T fallback)
{
    return read<T>(store.value(key), fallback, key);
}

// As read(), and `fallback` too (with a warning) for a number outside
// [lowest, highest]: a value no one could have set (a volume of -5) is no
// choice of the user's to keep.
template <typename T>
T readWithin(const QSettings &store, const QString &key, T fallback, T lowest, T highest)
{
    const T value = read<T>(store.value(key), fallback, key);
    if (value >= lowest && value <= highest)
        return value;
    warnOutOfRange(key);
    return fallback;
}

} // namespace StoredNumber
