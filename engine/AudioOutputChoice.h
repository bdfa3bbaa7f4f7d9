#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The audio output the user chose, as the player store holds it: the device,
// exclusive output, bitstream pass-through and the codecs to pass through.
// The engine's output policy and the main window read it through here, so
// they cannot disagree about a default or a blank value.
struct AudioOutputChoice
{
    QString device = QStringLiteral("auto"); // also "auto" when the stored name is blank
    bool exclusive = false;
    bool passthrough = false; // the stored wish; it only takes effect with exclusive output
    QStringList codecs;       // libmpv's names of the enabled codecs, in a fixed order

    // The codecs as libmpv's "audio-spdif" takes them ("ac3,eac3,dts").
    QString codecList() const { return codecs.join(QLatin1Char(',')); }

    static AudioOutputChoice read(const QSettings &store);
};
