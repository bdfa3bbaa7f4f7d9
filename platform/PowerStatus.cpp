/*
 * Reads the kernel's power-supply tree into one Reading. Each subfolder's "type" file sorts it as
 * mains or battery; the first present system battery found gives the percentage and charge status;
 * and when no mains entry exists, that battery's status decides whether AC counts as online. Every
 * attribute goes through readAttribute, so a missing or unreadable file reads as an empty string
 * instead of failing the whole reading.
 */
#include "platform/PowerStatus.h"

#include <QDir>
#include <QFile>

namespace {

QString readAttribute(const QString &dir, const char *name)
{
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 256 bytes; sysfs values end in a newline, which trimmed() strips, so "1\n"
    // compares equal to "1".
    return QString::fromLatin1(f.read(256)).trimmed();
}

} // namespace

QString PowerStatus::defaultRoot()
{
    return QStringLiteral("/sys/class/power_supply");
}

PowerStatus::Reading PowerStatus::read(const QString &root)
{
    Reading r;
    QDir dir(root);
    // A missing root leaves every field at its default: available false, acOnline false,
    // batteryPercent -1.
    if (!dir.exists())
        return r;
    r.available = true;

    bool sawMains = false;
    QString batteryState;
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : entries) {
        const QString path = dir.filePath(name);
        const QString type = readAttribute(path, "type");
        if (type == QLatin1String("Mains")) {
            sawMains = true;
            // Any one online mains entry is enough to set acOnline.
            if (readAttribute(path, "online") == QLatin1String("1"))
                r.acOnline = true;
        } else if (type == QLatin1String("Battery")) {
            // Mice, keyboards and headsets report batteries of scope "Device";
            // only a battery that powers the machine makes it a laptop.
            if (readAttribute(path, "scope").compare(QLatin1String("Device"), Qt::CaseInsensitive) == 0)
                continue;
            const QString present = readAttribute(path, "present");
            // An empty value (no "present" file) still counts as present; only an explicit other
            // value such as "0" skips the entry.
            if (!present.isEmpty() && present != QLatin1String("1"))
                continue;
            if (!r.hasSystemBattery) {
                r.hasSystemBattery = true;
                bool ok = false;
                const int capacity = readAttribute(path, "capacity").toInt(&ok);
                // A non-numeric or out-of-range capacity leaves batteryPercent at -1.
                if (ok && capacity >= 0 && capacity <= 100)
                    r.batteryPercent = capacity;
                // Used only when there is no mains entry. With no battery, acOnline is true; with
                // "Charging" or "Full" it is true; with "Discharging" it is false.
                batteryState = readAttribute(path, "status");
            }
        }
    }
    // Without a mains supply entry, a battery that is not discharging means AC.
    if (!sawMains)
        r.acOnline = !r.hasSystemBattery || batteryState != QLatin1String("Discharging");
    return r;
}
