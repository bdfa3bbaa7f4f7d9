#pragma once

#include <QPointer>
#include <QWidget>

class MpvCore;
class QComboBox;

// Two combo boxes that mirror the engine's current audio and subtitle tracks
// and change them when the user picks an entry. The selector never picks a
// track by itself: a rebuild only shows what the engine reports.
class TrackSelector : public QWidget
{
    Q_OBJECT

public:
    explicit TrackSelector(QWidget *parent = nullptr);

    // Stores the engine (not owned) and rebuilds on its file loads and track changes.
    void setCore(MpvCore *core);

    QComboBox *audioCombo() const { return audioCombo_; }
    QComboBox *subtitleCombo() const { return subCombo_; }

    // Display name of a track's language tag; without a tag, guesses Korean
    // from the hint (title and external file name).
    static QString languageLabel(const QString &language, const QString &hint);
    // Short name of a subtitle codec ("SRT", "ASS", ...).
    static QString subtitleFormatName(const QString &codec);
    // The id of the track of this type that plays (libmpv's main selection), or 0.
    static int mainSelection(const QVariantList &tracks, const QString &type);

public Q_SLOTS:
    void onTracksChanged();

private Q_SLOTS:
    void onAudioTrackChanged(int index);
    void onSubTrackChanged(int index);

private:
    QComboBox *audioCombo_ = nullptr;
    QComboBox *subCombo_ = nullptr;
    QPointer<MpvCore> core_;
    bool updating_ = false;
};
