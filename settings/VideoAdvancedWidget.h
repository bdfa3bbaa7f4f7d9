#pragma once

#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <functional>

class MpvCore;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The advanced video page of the tool panel: a display-calibration 3D lookup
// table applied to the picture, and five target colour-space presets.
//
// The table runs as the "@lut" segment of the engine's video filter chain
// (libavfilter's "lut3d"): libmpv 0.35's renderer behind the video surface
// stores its own "lut" option but never loads the file, so that path would
// report success for an unchanged picture.
class VideoAdvancedWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VideoAdvancedWidget(MpvCore *core, QWidget *parent = nullptr);

    // Why the file cannot serve as a lookup table (Korean, for the user), or
    // an empty string when it is one the filter reads (see LutFile). Reads
    // the whole file; the page runs it off the GUI thread.
    static QString checkLutFile(const QString &path);
    // The video filter applying the table in `path`.
    static QString lutFilter(const QString &path);

    QString lutPath() const { return lutPath_; }

Q_SIGNALS:
    void lutChanged(bool enabled, const QString &lutPath);

public Q_SLOTS:
    void applyLut();
    void disableLut();
    void loadSettings();
    void saveSettings();
    void onBrowseLut();
    // What choosing `path` in the file dialog does: the file is checked
    // (off the GUI thread) and taken only when it is a table the filter
    // reads; otherwise the page says why and keeps the file it had.
    void chooseLutFile(const QString &path);
    void onLutToggled(bool on);
    void onColorspaceChanged(int idx);

private:
    void showLutFile();
    void showError(const QString &message);
    void setStatus(const QString &text, bool active, const QString &style);
    void onSegmentFailed(const QString &label, const QString &message);
    // Checks the file off the GUI thread, then runs `next` with the
    // problem found (empty: none), unless a later check of the same kind
    // (counted in `latest`) has begun.
    void checkThen(const QString &path, quint64 &latest, std::function<void(const QString &problem)> next);

    QPointer<MpvCore> core_;
    QSettings settings_;
    QCheckBox *lutCheck_ = nullptr;
    QLabel *lutPathLabel_ = nullptr;
    QPushButton *browseButton_ = nullptr;
    QComboBox *colorspaceBox_ = nullptr;
    QLabel *status_ = nullptr;
    QString lutPath_;
    quint64 chooseChecks_ = 0; // the last check begun for a chosen file
    quint64 applyChecks_ = 0;  // and for switching the table on
};
