/*
 * Shows the engine's audio and subtitle tracks in two combo boxes and sends the user's picks back
 * to it. setCore wires the engine's file-load and track-change signals to onTracksChanged. That
 * slot rebuilds both lists from trackList() and preselects the rows that mainSelection reports as
 * playing. The combos' index-change signals then reach onAudioTrackChanged and onSubTrackChanged,
 * which set the aid or sid property. The updating_ flag is shared by the rebuild and both handlers
 * so the rebuild's own index moves are never sent back, while languageLabel and subtitleFormatName
 * only turn track metadata into display text.
 */
#include "player/TrackSelector.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "kit/Theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

TrackSelector::TrackSelector(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Both combos share one sheet; the five Theme colours fill %1 to %5 in a single arg call, and
    // %1, %2 and %3 each appear twice, once for the closed box and once for its popup list.
    const QString comboStyle =
        QStringLiteral("QComboBox { background: %1; border: 1px solid %2; border-radius: 8px; "
                       "padding: 5px 9px; color: %3; font-size: 11px; min-height: 20px; }"
                       "QComboBox:hover, QComboBox:focus { border-color: %4; }"
                       "QComboBox::drop-down { border: none; width: 24px; }"
                       "QComboBox QAbstractItemView { background: %1; color: %3; border: 1px solid %2; "
                       "selection-background-color: %5; selection-color: %3; padding: 5px; }")
            .arg(Theme::SurfaceHigh, Theme::LineStrong, Theme::Text, Theme::Accent, Theme::AccentDeep);

    auto *audioLabel = new QLabel(QStringLiteral("오디오"), this);
    audioLabel->setStyleSheet(
        QStringLiteral("color: #A3B1B0; font-size: 11px; font-weight: 700; padding-left: 2px;"));
    layout->addWidget(audioLabel);

    audioCombo_ = new QComboBox(this);
    audioCombo_->setObjectName(QStringLiteral("audioTrackCombo"));
    audioCombo_->setMinimumWidth(190);
    audioCombo_->setMaximumWidth(300);
    // Neither combo takes keyboard focus, on click or by tabbing.
    audioCombo_->setFocusPolicy(Qt::NoFocus);
    audioCombo_->setStyleSheet(comboStyle);
    layout->addWidget(audioCombo_);

    auto *subLabel = new QLabel(QStringLiteral("자막"), this);
    subLabel->setStyleSheet(
        QStringLiteral("color: #A3B1B0; font-size: 11px; font-weight: 700; padding-left: 4px;"));
    layout->addWidget(subLabel);

    subCombo_ = new QComboBox(this);
    subCombo_->setObjectName(QStringLiteral("subtitleTrackCombo"));
    subCombo_->setMinimumWidth(200);
    subCombo_->setMaximumWidth(320);
    // The closed box is sized for 16 characters rather than its longest entry, so long file names
    // do not widen the row; the popup list is at least 380 wide, more than the 320 cap, so entries
    // can be read when it is open.
    subCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    subCombo_->setMinimumContentsLength(16);
    subCombo_->view()->setMinimumWidth(380);
    subCombo_->setToolTip(QStringLiteral("선택된 자막의 언어, 파일명 및 형식을 표시합니다."));
    subCombo_->setFocusPolicy(Qt::NoFocus);
    subCombo_->setStyleSheet(comboStyle);
    layout->addWidget(subCombo_);

    // Both connections fire on user picks and also on the rebuild's clear, add and setCurrentIndex
    // calls; the handlers tell these apart only by updating_.
    connect(audioCombo_, &QComboBox::currentIndexChanged, this, &TrackSelector::onAudioTrackChanged);
    connect(subCombo_, &QComboBox::currentIndexChanged, this, &TrackSelector::onSubTrackChanged);
}

void TrackSelector::setCore(MpvCore *core)
{
    // Setting the same engine again returns early so its signals are not connected twice, which
    // would rebuild twice per change.
    if (core_ == core)
        return;
    // Every connection from the old engine to this widget is dropped before switching, so a
    // replaced engine can no longer trigger rebuilds.
    if (core_)
        disconnect(core_, nullptr, this, nullptr);
    core_ = core;
    if (!core_)
        return;
    connect(core_, &MpvCore::fileLoaded, this, &TrackSelector::onTracksChanged);
    connect(core_, &MpvCore::tracksChanged, this, &TrackSelector::onTracksChanged);
}

void TrackSelector::onTracksChanged()
{
    // core_ is a QPointer, so it reads null once the engine is destroyed and the rebuild stops
    // here.
    if (!core_)
        return;

    // Clearing and refilling moves the combos' current index; none of those
    // moves may reach the engine.
    updating_ = true;
    audioCombo_->clear();
    subCombo_->clear();

    // Row 0 of the subtitle list always exists with id 0, which onSubTrackChanged turns into sid
    // "no". It stays current when no subtitle track matches currentSid, because adding the first
    // item to an empty combo makes it current.
    subCombo_->addItem(QStringLiteral("자막 없음"), 0);
    subCombo_->setItemData(0, QStringLiteral("자막을 표시하지 않습니다."), Qt::ToolTipRole);

    const QVariantList &tracks = core_->trackList();
    // Found before the loop so each row can be compared as it is added; 0 means nothing of that
    // type is playing.
    const int currentAid = mainSelection(tracks, QStringLiteral("audio"));
    const int currentSid = mainSelection(tracks, QStringLiteral("sub"));

    for (const QVariant &entry : tracks) {
        const QVariantMap track = entry.toMap();
        const QString type = track.value(QStringLiteral("type")).toString();
        const int id = track.value(QStringLiteral("id")).toInt();
        const QString lang = track.value(QStringLiteral("lang")).toString();
        const QString codec = track.value(QStringLiteral("codec")).toString();
        const QString title = track.value(QStringLiteral("title")).toString();
        const QString idText = QString::number(id);

        if (type == QLatin1String("audio")) {
            // Example: id 1, codec "aac", 6 channels, no lang and title "Commentary" give "1: AAC
            // 6ch [und] - Commentary".
            const QString channels = track.value(QStringLiteral("demux-channel-count")).toString();
            // One multi-argument arg() so a '%' inside a title is never substituted again.
            QString text = QStringLiteral("%1: %2 %3ch [%4]")
                               .arg(idText, codec.toUpper(), channels,
                                    lang.isEmpty() ? QStringLiteral("und") : lang);
            if (!title.isEmpty())
                text += QStringLiteral(" - ") + title;
            audioCombo_->addItem(text, id);
            // The engine's playing track is selected as it is added; when none matches, the first
            // audio row stays current.
            if (id == currentAid)
                audioCombo_->setCurrentIndex(audioCombo_->count() - 1);
        } else if (type == QLatin1String("sub")) {
            const QString external = track.value(QStringLiteral("external-filename")).toString();
            // External tracks show their file name without folders, and embedded ones their title;
            // the hint for languageLabel joins both so either can carry a Korean marker.
            const QString shownName = external.isEmpty() ? title : QFileInfo(external).fileName();
            const QString hint = title + QLatin1Char(' ') + external;
            const QString label = languageLabel(lang, hint);
            const QString format = subtitleFormatName(codec);

            // Example: id 3, lang "eng", external "/subs/movie.en.srt" and codec "subrip" give "#3
            // English · movie.en.srt · SRT".
            QString text = QStringLiteral("#%1  %2").arg(idText, label);
            if (!shownName.isEmpty())
                text += QStringLiteral(" · ") + shownName;
            text += QStringLiteral(" · ") + format;

            // The tooltip keeps the raw language tag (und when empty) beside the display label,
            // and adds the title only for embedded tracks and the full path only for external
            // ones.
            QString tip = QStringLiteral("트랙 #%1\n언어 메타데이터: %2\n형식: %3")
                              .arg(idText, lang.isEmpty() ? QStringLiteral("und") : lang, format);
            if (external.isEmpty() && !title.isEmpty())
                tip += QStringLiteral("\n제목: ") + title;
            if (!external.isEmpty())
                tip += QStringLiteral("\n파일: ") + external;

            subCombo_->addItem(text, id);
            const int row = subCombo_->count() - 1;
            subCombo_->setItemData(row, tip, Qt::ToolTipRole);
            if (id == currentSid)
                subCombo_->setCurrentIndex(row);
        }
    }

    // A file without audio still gets one row, with id 0, which onAudioTrackChanged never sends.
    if (audioCombo_->count() == 0)
        audioCombo_->addItem(QStringLiteral("오디오 없음"), 0);
    // Cleared only after every row and current index is set, so all signals emitted during the
    // rebuild have been ignored.
    updating_ = false;
}

void TrackSelector::onAudioTrackChanged(int index)
{
    if (updating_ || !core_)
        return;
    const int id = audioCombo_->itemData(index).toInt();
    // Only positive ids reach the engine, so the placeholder row's 0 is skipped.
    if (id > 0)
        core_->setProperty(MpvProperty::Aid, id);
}

void TrackSelector::onSubTrackChanged(int index)
{
    if (updating_ || !core_)
        return;
    const int id = subCombo_->itemData(index).toInt();
    // Called before either property change, for the no-subtitle row as well as for a real track.
    core_->keepSubtitleChoiceForThisFile(); // the next file chooses its own track
    // Row 0 carries id 0 and switches subtitles off with the string "no" rather than an id.
    if (id == 0)
        core_->setProperty(MpvProperty::Sid, QStringLiteral("no"));
    else
        core_->setProperty(MpvProperty::Sid, id);
}

int TrackSelector::mainSelection(const QVariantList &tracks, const QString &type)
{
    // "main-selection" 0 is the track playing ("aid", "sid"); a secondary
    // subtitle is selected too, as 1.
    for (const QVariant &entry : tracks) {
        const QVariantMap track = entry.toMap();
        // A missing "main-selection" defaults to 0, so a selected track without the field counts
        // as playing. Example: sub 2 selected with 0 and sub 3 selected with 1 returns 2.
        if (track.value(QStringLiteral("type")).toString() == type
            && track.value(QStringLiteral("selected")).toBool()
            && track.value(QStringLiteral("main-selection"), 0).toInt() == 0)
            return track.value(QStringLiteral("id")).toInt();
    }
    // Returned when no selected main track of this type exists, including for an empty list.
    return 0;
}

QString TrackSelector::languageLabel(const QString &language, const QString &hint)
{
    // Tags are compared trimmed and lower-cased, so " KOR " and "ko-KR" both give the Korean
    // label.
    const QString tag = language.trimmed().toLower();
    if (tag == QLatin1String("ko") || tag == QLatin1String("kor") || tag == QLatin1String("korean")
        || tag == QLatin1String("ko-kr"))
        return QStringLiteral("한국어");
    if (tag == QLatin1String("en") || tag == QLatin1String("eng") || tag == QLatin1String("english"))
        return QStringLiteral("English");
    if (tag == QLatin1String("ja") || tag == QLatin1String("jpn") || tag == QLatin1String("japanese"))
        return QStringLiteral("日本語");
    if (tag == QLatin1String("zh") || tag == QLatin1String("zho") || tag == QLatin1String("chi")
        || tag == QLatin1String("chs") || tag == QLatin1String("cht"))
        return QStringLiteral("中文");
    // Any other real tag is returned as given, untrimmed and in its own case, so "fre" stays
    // "fre"; only an empty tag or "und" goes on to the hint search.
    if (!tag.isEmpty() && tag != QLatin1String("und"))
        return language;

    // No usable tag: look for a Korean marker in the title or file name.
    const QString lowered = hint.toLower();
    // Markers are matched with their delimiters against the lower-cased hint, so "movie.ko.srt" or
    // "Show_KOR_01" match, while a bare "ko" inside a word does not.
    static const QStringList tokens{
        QStringLiteral(".ko."),  QStringLiteral("_ko_"),  QStringLiteral("-ko-"),
        QStringLiteral("[ko]"),  QStringLiteral(".kor."), QStringLiteral("_kor_"),
        QStringLiteral("-kor-"), QStringLiteral("korean"), QStringLiteral("한국")};
    for (const QString &token : tokens) {
        if (lowered.contains(token))
            return QStringLiteral("한국어(추정)");
    }
    // The fallback is any precomposed Hangul syllable (U+AC00 to U+D7A3) in the title or file
    // name; both static objects are built once and reused.
    static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
    if (hangul.match(lowered).hasMatch())
        return QStringLiteral("한국어(추정)");
    // Reached with an empty or "und" tag and no Korean marker, for example an embedded track
    // titled "Commentary".
    return QStringLiteral("언어 미지정");
}

QString TrackSelector::subtitleFormatName(const QString &codec)
{
    // Matching trims and lower-cases the codec, but the fallback upper-cases the codec as given,
    // so "dvd_subtitle" becomes "DVD_SUBTITLE".
    const QString name = codec.trimmed().toLower();
    if (name == QLatin1String("subrip") || name == QLatin1String("srt"))
        return QStringLiteral("SRT");
    if (name == QLatin1String("ass") || name == QLatin1String("ssa"))
        return QStringLiteral("ASS");
    if (name == QLatin1String("sami") || name == QLatin1String("smi"))
        return QStringLiteral("SMI");
    if (name == QLatin1String("webvtt") || name == QLatin1String("vtt"))
        return QStringLiteral("VTT");
    if (name == QLatin1String("hdmv_pgs_subtitle") || name == QLatin1String("pgs"))
        return QStringLiteral("PGS");
    // Empty only after trimming, so a codec made of spaces also gets the generic name.
    if (name.isEmpty())
        return QStringLiteral("자막");
    return codec.toUpper();
}
