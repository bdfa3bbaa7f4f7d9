#pragma once

#include <QString>

// The machine's power situation, read from the kernel's power-supply class.
// A machine with a system battery counts as a laptop for render and decoder
// choices. The root folder is injectable so tests can use a fixture tree.
class PowerStatus
{
public:
    struct Reading
    {
        bool available = false;      // the power-supply folder could be read
        bool hasSystemBattery = false;
        bool acOnline = false;
        int batteryPercent = -1;     // -1 when not known
    };

    static QString defaultRoot();
    static Reading read(const QString &root = defaultRoot());
};
