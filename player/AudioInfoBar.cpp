/*
 * Shows one row of playback facts: an output badge, the channel layout, the sample rate, a divider
 * and a video summary. The constructor builds six labels and lays out five of them from left to
 * right; the codec label stays hidden and only holds the mapped codec name. onAudioFormatChanged
 * fills the audio labels, onVideoInfoChanged builds the video text and decides whether the divider
 * shows, and onPlaybackStopped empties every label. The divider reads the codec label's text, so
 * it depends on whichever audio format was set last when the video info arrives.
 */
#include "player/AudioInfoBar.h"

#include "engine/ChannelLayout.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// Every label gets left-aligned, vertically centred text and a transparent background appended
// after the given style, so the strip's own dark background shows through.
QLabel *makeLabel(QWidget *parent, const QString &objectName, const QString &style)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return label;
}

// Replaces the output badge's whole style sheet each time; only the colour changes between the two
// states, and the rest repeats the badge's starting style.
QString badgeStyle(const QString &colour)
{
    return QStringLiteral("background: transparent; font-size: 9px; font-weight: 700;"
                          "font-family: 'Consolas', monospace; padding: 0 10px 0 0; color: %1;")
        .arg(colour);
}

// The audio leaves untouched only when libmpv sends it as a bitstream
// (S/PDIF-style pass-through). Every PCM output, a driver name and the
// placeholder shown while the output is negotiated mean decoded audio,
// whatever the source codec.
bool isBitstreamOutput(const QString &output)
{
    // Lower-cased first, so upper, lower and mixed spellings all match.
    const QString text = output.toLower();
    return text.contains(QLatin1String("spdif")) || text.contains(QLatin1String("bitstream"));
}

} // namespace

AudioInfoBar::AudioInfoBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(28);
    setStyleSheet(QStringLiteral("background: #080808; border-top: 1px solid #141414;"));

    // The codec name is kept for the separator decision only and never shown.
    codecLabel_ = makeLabel(this, QStringLiteral("codecLabel"),
                            QStringLiteral("color: #4fc3f7; font-size: 10px; font-weight: 700;"
                                           "font-family: 'Consolas', monospace; padding: 0 10px 0 0;"));
    codecLabel_->hide();
    outputBadge_ = makeLabel(this, QStringLiteral("outputBadge"),
                             QStringLiteral("color: #4caf50; font-size: 9px; font-weight: 700;"
                                            "font-family: 'Consolas', monospace; padding: 0 10px 0 0;"));
    channelLabel_ = makeLabel(this, QStringLiteral("channelLabel"),
                              QStringLiteral("color: #555; font-size: 10px; font-family: 'Consolas', "
                                             "monospace;padding: 0 10px 0 0;"));
    sampleRateLabel_ = makeLabel(this, QStringLiteral("sampleRateLabel"),
                                 QStringLiteral("color: #444; font-size: 10px; font-family: 'Consolas', "
                                                "monospace;padding: 0 16px 0 0;"));
    separator_ = makeLabel(this, QStringLiteral("separatorLabel"),
                           QStringLiteral("color: #1e1e1e; font-size: 14px; padding: 0 12px 0 0;"));
    // The divider glyph is set once here; after this only its visibility changes.
    separator_->setText(QStringLiteral("│"));
    separator_->hide();
    videoLabel_ = makeLabel(this, QStringLiteral("videoLabel"),
                            QStringLiteral("color: #444; font-size: 10px; font-family: 'Consolas', monospace;"));

    // Zero spacing: the gaps between items come from each label's right padding in its style
    // sheet.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(0);
    layout->addWidget(outputBadge_);
    layout->addWidget(channelLabel_);
    layout->addWidget(sampleRateLabel_);
    layout->addWidget(separator_);
    layout->addWidget(videoLabel_);
    // The trailing stretch keeps the items packed at the left, however wide the bar is.
    layout->addStretch();
}

AudioInfoBar::~AudioInfoBar() = default;

QString AudioInfoBar::codecLabel(const QString &codec)
{
    // Matching uses the upper-cased name, and the order matters: Atmos variants come before their
    // plain forms, "EAC3" comes before "AC3" because it contains it, and "DTS-HD" comes before
    // "DTS". For example, "eac3 atmos" gives "DD+ Atmos" and "ac3" gives "Dolby Digital".
    const QString c = codec.toUpper();
    if (c.contains(QLatin1String("TRUEHD")) && c.contains(QLatin1String("ATMOS")))
        return QStringLiteral("TrueHD Atmos");
    if (c.contains(QLatin1String("TRUEHD")))
        return QStringLiteral("TrueHD");
    if (c.contains(QLatin1String("EAC3")) && c.contains(QLatin1String("ATMOS")))
        return QStringLiteral("DD+ Atmos");
    if (c.contains(QLatin1String("EAC3")))
        return QStringLiteral("DD+");
    if (c.contains(QLatin1String("AC3")))
        return QStringLiteral("Dolby Digital");
    if (c.contains(QLatin1String("DTS-HD")) || c.contains(QLatin1String("DTSHD")))
        return QStringLiteral("DTS-HD MA");
    if (c.contains(QLatin1String("DTS")))
        return QStringLiteral("DTS");
    if (c.contains(QLatin1String("FLAC")))
        return QStringLiteral("FLAC");
    if (c.contains(QLatin1String("PCM")) || c.contains(QLatin1String("LPCM")))
        return QStringLiteral("PCM");
    if (c.contains(QLatin1String("AAC")))
        return QStringLiteral("AAC");
    if (c.contains(QLatin1String("MP3")))
        return QStringLiteral("MP3");
    // Unknown codecs keep their original spelling, cut to 16 characters; an empty codec gives an
    // empty text, which keeps the divider hidden.
    return codec.left(16);
}

void AudioInfoBar::onAudioFormatChanged(const QString &codec, int channels, int sampleRate,
                                        const QString &output)
{
    codecLabel_->setText(codecLabel(codec));

    const bool thru = isBitstreamOutput(output);
    // THRU is drawn green and DECODE orange through badgeStyle.
    outputBadge_->setText(thru ? QStringLiteral("THRU") : QStringLiteral("DECODE"));
    outputBadge_->setStyleSheet(badgeStyle(thru ? QStringLiteral("#4caf50") : QStringLiteral("#ff9800")));

    channelLabel_->setText(ChannelLayout::name(channels, ChannelLayout::SevenAsCount));
    // A zero or negative rate leaves the label empty instead of showing "0 Hz".
    sampleRateLabel_->setText(sampleRate >= 1 ? QStringLiteral("%1 Hz").arg(sampleRate) : QString());
}

void AudioInfoBar::onVideoInfoChanged(int width, int height, double fps, const QString &codec)
{
    QString text;
    // The class comes from the height alone: 3840×2160 gives "4K", a 1920×800 frame gives "720p",
    // and 640×360, below every threshold, is shown as "640×360". A missing width or height gives
    // no resolution text.
    if (width < 1 || height < 1)
        text.clear();
    else if (height >= 2160)
        text = QStringLiteral("4K");
    else if (height >= 1080)
        text = QStringLiteral("1080p");
    else if (height >= 720)
        text = QStringLiteral("720p");
    else if (height >= 480)
        text = QStringLiteral("480p");
    else
        text = QStringLiteral("%1×%2").arg(width).arg(height);

    const QString c = codec.toUpper();
    QString name;
    // HEVC and H265 are tested before H264 and AVC; unknown names are cut to eight characters, and
    // an empty codec adds nothing.
    if (c.contains(QLatin1String("HEVC")) || c.contains(QLatin1String("H265")))
        name = QStringLiteral("H.265");
    else if (c.contains(QLatin1String("H264")) || c.contains(QLatin1String("AVC")))
        name = QStringLiteral("H.264");
    else if (c.contains(QLatin1String("AV1")))
        name = QStringLiteral("AV1");
    else if (c.contains(QLatin1String("VP9")))
        name = QStringLiteral("VP9");
    else
        name = codec.left(8);

    // Parts are joined with two spaces: 3840×2160, "hevc" and 23.976 fps give "4K  H.265
    // 23.98fps".
    if (!name.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("  ");
        text += name;
    }
    if (fps > 0)
        text += QStringLiteral("  %1fps").arg(fps, 0, 'f', 2);

    videoLabel_->setText(text);
    // The divider shows only when there is something on both sides: video text from this call and
    // a codec name from the last audio format.
    separator_->setVisible(!text.isEmpty() && !codecLabel_->text().isEmpty());
}

void AudioInfoBar::onPlaybackStopped()
{
    // The hidden codec label is cleared too, so a video update that arrives before new audio info
    // keeps the divider hidden.
    codecLabel_->clear();
    outputBadge_->clear();
    channelLabel_->clear();
    sampleRateLabel_->clear();
    videoLabel_->clear();
    separator_->hide();
}
