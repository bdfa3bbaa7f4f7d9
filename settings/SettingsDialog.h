#pragma once

#include <QDialog>
#include <QPointer>
#include <QSettings>
#include <QSize>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class MpvCore;
class ScrobbleManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;

// The player's modal settings window: five pages (audio, video, subtitles,
// general, Last.fm) above an Apply / OK / Cancel bar. It loads the player
// store into its controls when built (the volume: the engine's); Apply
// writes them back and sends the engine of the main window's video surface
// what the user changed in the dialog, and nothing else.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // scrobbler: the player's Last.fm client, for the account buttons and
    // the recent-scrobble list; may be null (the buttons then do nothing).
    explicit SettingsDialog(MpvCore *core, ScrobbleManager *scrobbler = nullptr, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // The window's limits for a screen's available area (none known: 1280 x 720).
    struct SizeLimits
    {
        QSize maximum;
        QSize minimum;
        QSize initial;
    };
    static SizeLimits sizeLimitsFor(std::optional<QSize> availableArea);

    // The preview label's style for a font, size, bold, colour index and shadow.
    static QString subtitlePreviewStyle(const QString &font, int size, bool bold, int colorIndex, bool shadow);

    // Where the device list comes from (the engine's audio-device-list by
    // default); tests inject a list. Runs refreshAudioDevices().
    using DeviceSource = std::function<QVariantList()>;
    void setDeviceSource(const DeviceSource &source);

    // Adds a line to the recent-scrobble list (newest first, at most 30).
    void formatScrobbleEntry(const QString &title, const QString &artist);

    // What the remote control does now, as the main window found it after
    // starting or stopping it; shown under the switch.
    // TokenUnavailable: the pairing token could not be had from the secret
    // store (`tokenError` says why).
    enum class RemoteState { Off, Listening, PortUnavailable, TokenUnavailable };
    void setRemoteState(RemoteState state, quint16 port, const QString &tokenError = {});

    // libmpv's deband options for a "디밴딩 강도" choice (0..2), as
    // iterations, threshold, range and grain.
    struct DebandOptions
    {
        int iterations;
        int threshold;
        int range;
        int grain;
    };
    static DebandOptions debandOptions(int strength);

Q_SIGNALS:
    void settingsApplied();

public Q_SLOTS:
    void onApply();
    void onOk();
    void refreshAudioDevices();
    void onLastfmAuth();
    void onLastfmLogout();

private:
    struct SecretField;
    class SecretLink;

    // What the dialog's controls ask of the running engine.
    struct EngineChoices
    {
        int volume = 0;
        QString hwdec;
        QString scaler;
        QString toneMapping;
        bool deband = false;
        int debandStrength = 0;
        bool motion = false;
        int profile = 0;
        struct Subtitles
        {
            QString font;
            int size = 0;
            bool bold = false;
            int color = 0;
            bool shadow = false;
            bool autoLoad = false;
            bool operator==(const Subtitles &) const = default;
        } subtitles;
    };
    EngineChoices engineChoices() const;
    void followEngineVolume(int volume);

    void applyWindowSize();
    void buildAudioPage();
    void buildVideoPage();
    void buildSubtitlePage();
    void buildGeneralPage();
    void buildLastfmPage();
    void addPage(QWidget *page, const QString &title);
    void buildButtonBar();
    void updatePassthroughEnabled();
    // The exclusive box can be ticked only for a device that can be given
    // to this player alone; for any other it is greyed with the reason, and
    // the stored wish waits (exclusiveWish_) for such a device.
    void updateExclusiveAvailable();
    void setExclusiveWish(bool on);
    void updateSubtitlePreview();
    void updateLastfmStatus();
    void chooseScreenshotFolder();

    void loadSettings();
    void loadSecrets();
    void applyToPlayer();
    void applyAudioOutput();

    QPointer<MpvCore> core_;
    QSettings settings_;
    QPointer<ScrobbleManager> scrobbler_;
    bool sharedPcmSession_ = false;
    DeviceSource deviceSource_;
    std::shared_ptr<SecretLink> secrets_;
    // The controls as they stood when the dialog opened or was last applied.
    EngineChoices sent_;

    QTabWidget *tabs_ = nullptr;

    QComboBox *deviceCombo_ = nullptr;
    QCheckBox *exclusiveCheck_ = nullptr;
    QLabel *exclusiveNotice_ = nullptr;
    QLabel *exclusiveUnavailableNote_ = nullptr;
    bool exclusiveWish_ = false;
    QLabel *sharedNotice_ = nullptr;
    QCheckBox *passthroughCheck_ = nullptr;
    QCheckBox *ptAc3Check_ = nullptr;
    QCheckBox *ptEac3Check_ = nullptr;
    QCheckBox *ptDtsCheck_ = nullptr;
    QCheckBox *ptDtsHdCheck_ = nullptr;
    QCheckBox *ptTrueHdCheck_ = nullptr;
    QSlider *volumeSlider_ = nullptr;
    QLabel *volumeLabel_ = nullptr;
    QComboBox *hwdecCombo_ = nullptr;
    QComboBox *gpuApiCombo_ = nullptr;
    QComboBox *scalerCombo_ = nullptr;
    QComboBox *toneMapCombo_ = nullptr;
    QCheckBox *debandCheck_ = nullptr;
    QComboBox *debandStrengthCombo_ = nullptr;
    QCheckBox *motionCheck_ = nullptr;
    QComboBox *profileCombo_ = nullptr;
    QLineEdit *osApiKeyEdit_ = nullptr;
    QLineEdit *deeplKeyEdit_ = nullptr;
    QLineEdit *papagoIdEdit_ = nullptr;
    QLineEdit *papagoSecretEdit_ = nullptr;
    QComboBox *subFontCombo_ = nullptr;
    QSlider *subSizeSlider_ = nullptr;
    QLabel *subSizeLabel_ = nullptr;
    QCheckBox *subBoldCheck_ = nullptr;
    QComboBox *subColorCombo_ = nullptr;
    QCheckBox *subShadowCheck_ = nullptr;
    QLabel *subPreview_ = nullptr;
    QCheckBox *rememberPosCheck_ = nullptr;
    QCheckBox *subAutoLoadCheck_ = nullptr;
    QCheckBox *resumeCheck_ = nullptr;
    QComboBox *languageCombo_ = nullptr;
    QLineEdit *screenshotDirEdit_ = nullptr;
    QComboBox *screenshotFormatCombo_ = nullptr;
    QComboBox *dsdModeCombo_ = nullptr;
    QCheckBox *remoteCheck_ = nullptr;
    QLabel *remoteStateLabel_ = nullptr;
    QLineEdit *apiUrlEdit_ = nullptr;
    QCheckBox *lastfmEnabledCheck_ = nullptr;
    QLabel *lastfmStatusLabel_ = nullptr;
    QPushButton *lastfmAuthButton_ = nullptr;
    QPushButton *lastfmLogoutButton_ = nullptr;
    QListWidget *recentScrobbleList_ = nullptr;
    QLineEdit *lastfmApiKeyEdit_ = nullptr;
};
