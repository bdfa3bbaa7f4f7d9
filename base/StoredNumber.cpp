#include "base/StoredNumber.h"

#include <QtDebug>

#include <cmath>

namespace StoredNumber {

namespace {

// A stored value as text: what an INI file gives back, and what a value
// still held in memory (written this run) reads as.
std::optional<double> parsedReal(const QVariant &stored, bool *integral, qint64 *whole)
{
    *integral = false;
    const QString text = stored.toString().trimmed();
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    bool ok = false;
    *whole = text.toLongLong(&ok, 10);
    if (ok) {
        *integral = true;
        return double(*whole);
    }
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<qint64> integer(const QVariant &stored, qint64 min, qint64 max)
{
    bool integral = false;
    qint64 whole = 0;
    const std::optional<double> value = parsedReal(stored, &integral, &whole);
    if (!value)
        return std::nullopt;
    if (integral)
        return whole >= min && whole <= max ? std::optional<qint64>(whole) : std::nullopt;
    const double rounded = std::round(*value);
    // Beyond ±9e18 a double no longer converts to qint64 safely.
    if (rounded < double(min) || rounded > double(max) || std::fabs(rounded) >= 9.0e18)
        return std::nullopt;
    return qint64(rounded);
}

std::optional<double> real(const QVariant &stored)
{
    bool integral = false;
    qint64 whole = 0;
    return parsedReal(stored, &integral, &whole);
}

void warnUnreadable(const QString &key)
{
    qWarning().noquote() << "[Settings] 저장된 값을 숫자로 읽을 수 없어 기본값을 씀:" << key.left(200);
}

void warnOutOfRange(const QString &key)
{
    qWarning().noquote() << "[Settings] 저장된 값이 쓸 수 있는 범위를 벗어나 기본값을 씀:" << key.left(200);
}

} // namespace StoredNumber
