#include "settings/SettingsDialog.h"

#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "kit/Theme.h"
#include "online/ScrobbleManager.h"
#include "platform/PlatformDefaults.h"
#include "platform/SecretStore.h"
#include "settings/SettingsStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The stored "gpu-api" names in the order of the GPU API list whose position
// "video/vo_index" keeps: settings files hold that index on every system, so
// the list keeps the Windows entries' places.
const QStringList kGpuApiNames{QStringLiteral("d3d11"), QStringLiteral("d3d12"), QStringLiteral("opengl"),
                               QStringLiteral("vulkan")};

void selectText(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

void selectIndex(QComboBox *combo, int index)
{
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

QString firstWord(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0);
}

} // namespace

// The password fields' link to the SecretStore. Reads fill a field only if
// its secret arrives before the user types; Apply writes only the fields
// whose secret has been read or that the user has edited, so an Apply that
// comes before a slow keyring answers never wipes a stored secret. Writes
// outlive the dialog: the store is deleted once the last one has finished.
// A secret the store would not keep (the keyring's prompt cancelled, the
// keyring locked) is said on screen: over the dialog while it is open, over
// the window it belonged to once 확인 has closed it.
class SettingsDialog::SecretLink
{
public:
    struct Field
    {
        QString key;
        QString name; // as the user knows it
        QPointer<QLineEdit> edit;
        bool known = false; // read back, or typed by the user
    };

    SecretLink()
        : store_(new SecretStore)
    {
    }
    ~SecretLink() { delete store_; }

    void add(const QString &key, const QString &name, QLineEdit *edit)
    {
        fields_.append({key, name, edit, false});
        const int index = int(fields_.size()) - 1;
        QObject::connect(edit, &QLineEdit::textEdited, store_, [this, index] { fields_[index].known = true; });
    }

    void readAll()
    {
        for (int i = 0; i < fields_.size(); ++i) {
            track();
            store_->read(fields_.at(i).key, store_, [this, i](const SecretStore::Result &result) {
                if (!orphaned_ && result.ok && !fields_.at(i).known && fields_.at(i).edit) {
                    fields_[i].edit->setText(result.value);
                    fields_[i].known = true;
                }
                finished();
            });
        }
    }

    void writeKnown(QWidget *dialog)
    {
        // One notice for all the fields of one Apply.
        auto batch = std::make_shared<Batch>();
        batch->dialog = dialog;
        batch->window = dialog ? dialog->parentWidget() : nullptr;
        for (const Field &field : std::as_const(fields_)) {
            if (!field.known || !field.edit)
                continue;
            const QString value = field.edit->text().trimmed();
            track();
            ++batch->left;
            auto done = [this, batch, name = field.name, removal = value.isEmpty()](const SecretStore::Result &result) {
                if (!result.ok) {
                    qWarning().noquote() << "[Settings] 비밀 정보 저장 실패:" << result.error;
                    (removal ? batch->notRemoved : batch->notKept) << name;
                    batch->error = result.error;
                }
                if (--batch->left == 0 && !batch->error.isEmpty())
                    tellNotKept(*batch);
                finished();
            };
            if (value.isEmpty())
                store_->remove(field.key, store_, done);
            else
                store_->write(field.key, value, store_, done);
        }
    }

    // The dialog is going: a link still waiting on the store stays alive
    // (and the store with it) until the last answer, or until the
    // application goes, whichever comes first: a holder owned by the
    // application keeps it, so nothing is left behind at exit.
    static void release(std::shared_ptr<SecretLink> &link)
    {
        if (link->pending_ > 0) {
            link->orphaned_ = true;
            link->holder_ = new Holder(link, qApp);
        }
        link.reset();
    }

private:
    // The writes of one Apply, and what the store would not do.
    struct Batch
    {
        int left = 0;
        QStringList notKept;
        QStringList notRemoved;
        QString error;
        QPointer<QWidget> dialog;
        QPointer<QWidget> window;
    };

    static void tellNotKept(const Batch &batch)
    {
        QStringList lines;
        if (!batch.notKept.isEmpty())
            lines << QStringLiteral("다음 비밀 정보를 키링에 저장하지 못했습니다. 저장되지 않았으니 다시 입력해 주세요:\n")
                         + batch.notKept.join(QStringLiteral(", "));
        if (!batch.notRemoved.isEmpty())
            lines << QStringLiteral("다음 비밀 정보를 키링에서 지우지 못해 그대로 남아 있습니다:\n")
                         + batch.notRemoved.join(QStringLiteral(", "));
        lines << batch.error;
        QWidget *over = batch.dialog && batch.dialog->isVisible() ? batch.dialog.data() : batch.window.data();
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("비밀 정보 저장 실패"),
                                    lines.join(QStringLiteral("\n\n")), QMessageBox::Ok, over);
        box->setObjectName(QStringLiteral("secretNotKeptNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }

    void track() { ++pending_; }
    void finished()
    {
        // The holder goes later, from the event loop: the store is still
        // inside this answer's callback.
        if (--pending_ == 0 && orphaned_ && holder_)
            holder_->deleteLater();
    }

    class Holder : public QObject
    {
    public:
        Holder(std::shared_ptr<SecretLink> link, QObject *parent)
            : QObject(parent)
            , link_(std::move(link))
        {
        }

    private:
        std::shared_ptr<SecretLink> link_;
    };

    SecretStore *store_;
    QList<Field> fields_;
    int pending_ = 0;
    bool orphaned_ = false;
    Holder *holder_ = nullptr; // set once the dialog has gone
};

SettingsDialog::SettingsDialog(MpvCore *core, ScrobbleManager *scrobbler, QWidget *parent)
    : QDialog(parent)
    , core_(core)
    , settings_(SettingsStores::player())
    , scrobbler_(scrobbler)
    , sharedPcmSession_(core && core->audioSessionMode() == MultiSharedPcm)
    , secrets_(std::make_shared<SecretLink>())
{
    setWindowTitle(QStringLiteral("푸레담솔 설정"));
    setSizeGripEnabled(true);
    applyWindowSize();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_, 1);

    buildAudioPage();
    buildVideoPage();
    buildSubtitlePage();
    buildGeneralPage();
    buildLastfmPage();
    buildButtonBar();
    // Styled once the widgets exist: one pass over them, not one per page.
    setStyleSheet(dialogStyleSheet());
    loadSettings();
    sent_ = engineChoices();
    if (core_)
        connect(core_, &MpvCore::volumeChanged, this, &SettingsDialog::followEngineVolume);
}

SettingsDialog::~SettingsDialog()
{
    SecretLink::release(secrets_);
}

SettingsDialog::SizeLimits SettingsDialog::sizeLimitsFor(std::optional<QSize> availableArea)
{
    const QSize area = availableArea.value_or(QSize(1280, 720));
    SizeLimits limits;
    limits.maximum = QSize(std::max(area.width() - 40, 1), std::max(area.height() - 40, 1));
    limits.minimum = QSize(std::min(limits.maximum.width(), 640), std::min(limits.maximum.height(), 420));
    limits.initial = QSize(std::min(760, limits.maximum.width()), std::min(640, limits.maximum.height()));
    return limits;
}

void SettingsDialog::applyWindowSize()
{
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    std::optional<QSize> area;
    if (screen)
        area = screen->availableGeometry().size();
    const SizeLimits limits = sizeLimitsFor(area);
    setMaximumSize(limits.maximum);
    setMinimumSize(limits.minimum);
    resize(limits.initial);
}

void SettingsDialog::addPage(QWidget *page, const QString &title)
{
    // Each page scrolls on its own. The page goes into its scroll area before
    // the area joins the dialog, so its widgets take the dialog's style once.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsTabScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(page);
    tabs_->addTab(scroll, title);
}

void SettingsDialog::buildButtonBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(60);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setStyleSheet(
        QStringLiteral("QWidget { background: %1; border-top: 1px solid %2; }"
                       "QPushButton { background: %3; border: 1px solid %2; border-radius: 8px;  padding: 7px 16px; "
                       "color: %4; min-height: 28px; }"
                       "QPushButton:hover { background: %5; border-color: %6; }"
                       "QPushButton#btnApply, QPushButton#btnOk {  background: %7; border-color: %6; color: %6; "
                       "font-weight: 700; }"
                       "QPushButton#btnApply:hover, QPushButton#btnOk:hover { background: %8; color: %4; }")
            .arg(Theme::Surface, Theme::LineStrong, Theme::SurfaceHigh, Theme::Text, Theme::PanelAlt, Theme::Accent,
                 Theme::AccentDeep, Theme::Line));
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(12, 10, 12, 10);
    buttons->setSpacing(8);
    buttons->addStretch();
    auto *apply = new QPushButton(QStringLiteral("적용"), bar);
    apply->setObjectName(QStringLiteral("btnApply"));
    auto *ok = new QPushButton(QStringLiteral("확인"), bar);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("취소"), bar);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    for (QPushButton *button : {apply, ok, cancel}) {
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    layout()->addWidget(bar);

    connect(apply, &QPushButton::clicked, this, &SettingsDialog::onApply);
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// --- Load ---------------------------------------------------------------------

void SettingsDialog::loadSettings()
{
    using namespace SettingKeys;
    setExclusiveWish(AudioExclusive.read(settings_));
    passthroughCheck_->setChecked(AudioPassthrough.read(settings_));
    ptAc3Check_->setChecked(AudioPassthroughAc3.read(settings_));
    ptEac3Check_->setChecked(AudioPassthroughEac3.read(settings_));
    ptDtsCheck_->setChecked(AudioPassthroughDts.read(settings_));
    ptDtsHdCheck_->setChecked(AudioPassthroughDtsHd.read(settings_));
    ptTrueHdCheck_->setChecked(AudioPassthroughTrueHd.read(settings_));
    // The volume the engine plays at (a key, the music view, the remote may
    // have moved it since it was stored).
    volumeSlider_->setValue(core_ ? core_->announcedVolume() : AudioVolume.read(settings_));

    QString gpuApi = VideoGpuApi.read(settings_);
    if (!kGpuApiNames.contains(gpuApi))
        gpuApi = kGpuApiNames.value(VideoVoIndex.read(settings_));
    selectIndex(gpuApiCombo_, gpuApiCombo_->findData(gpuApi));
    selectText(hwdecCombo_, PlatformDefaults::hardwareDecoderText(VideoHwdec.read(settings_)));
    selectText(scalerCombo_, VideoScaling.read(settings_));
    debandCheck_->setChecked(VideoDeband.read(settings_));
    selectIndex(debandStrengthCombo_, VideoDebandStrength.read(settings_));
    motionCheck_->setChecked(VideoMotionSmoothing.read(settings_));
    selectIndex(profileCombo_, VideoRenderProfile.read(settings_));

    rememberPosCheck_->setChecked(GeneralRememberPos.read(settings_));
    resumeCheck_->setChecked(GeneralResume.read(settings_));

    // A stored family this system lacks shows the one libmpv draws instead.
    const int font = subFontCombo_->findText(PlatformDefaults::singleFontFamily(SubtitleFont.read(settings_)),
                                             Qt::MatchFixedString);
    if (font >= 0)
        subFontCombo_->setCurrentIndex(font);
    subSizeSlider_->setValue(SubtitleSize.read(settings_));
    subBoldCheck_->setChecked(SubtitleBold.read(settings_));
    selectIndex(subColorCombo_, SubtitleColor.read(settings_));
    subShadowCheck_->setChecked(SubtitleShadow.read(settings_));
    subAutoLoadCheck_->setChecked(SubtitleAutoLoad.read(settings_));

    papagoIdEdit_->setText(PapagoClientId.read(settings_));
    loadSecrets();

    QString shotDir = GeneralScreenshotDir.read(settings_);
    if (!GeneralScreenshotDir.isIn(settings_))
        shotDir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    screenshotDirEdit_->setText(shotDir);
    selectText(screenshotFormatCombo_, GeneralScreenshotFormat.read(settings_));
    // A mode this system cannot play stays stored but shows what happens: PCM.
    const int dsdMode = AudioDsdMode.read(settings_);
    selectIndex(dsdModeCombo_, PlatformDefaults::dsdModeAvailable(dsdMode) ? dsdMode : 0);
    remoteCheck_->setChecked(RemoteEnabled.read(settings_));
    apiUrlEdit_->setText(
        settings_.value(OriginalsApiUrl.storedName(), MakerService::endpoint(MakerService::CataloguePath).toString())
            .toString());

    if (sharedPcmSession_) {
        deviceCombo_->setEnabled(false);
        for (QCheckBox *check : {exclusiveCheck_, passthroughCheck_}) {
            check->setChecked(false);
            check->setEnabled(false);
        }
        for (QCheckBox *check : {ptAc3Check_, ptEac3Check_, ptDtsCheck_, ptDtsHdCheck_, ptTrueHdCheck_})
            check->setEnabled(false);
        exclusiveNotice_->hide();
        exclusiveUnavailableNote_->hide();
        sharedNotice_->setText(
            QStringLiteral("다중 재생 세션: 모든 푸레담솔 창은 동시에 소리가 나도록 공유 PCM으로 고정됩니다.\n"
                           "%1 출력 장치가 5.1 / 7.1로 구성된 경우 PCM 서라운드는 유지될 수 있습니다.\n"
                           "DD+ / DTS / TrueHD 비트스트림은 모든 창을 닫고 단일 고음질 모드로 재시작한 뒤 "
                           "사용할 수 있습니다.")
                .arg(PlatformDefaults::systemName()));
        sharedNotice_->show();
    }
}

void SettingsDialog::loadSecrets()
{
    secrets_->add(SecretStore::OpenSubtitlesApiKey, QStringLiteral("OpenSubtitles API 키"), osApiKeyEdit_);
    secrets_->add(SecretStore::DeeplApiKey, QStringLiteral("DeepL API 키"), deeplKeyEdit_);
    secrets_->add(SecretStore::PapagoClientSecret, QStringLiteral("파파고 Client Secret"), papagoSecretEdit_);
    secrets_->readAll();
}

// --- Apply --------------------------------------------------------------------

void SettingsDialog::onApply()
{
    using namespace SettingKeys;
    if (!sharedPcmSession_) {
        AudioDevice.write(settings_, deviceCombo_->currentData().toString());
        // A device that cannot be exclusive leaves the wish as it was.
        if (exclusiveCheck_->isEnabled())
            AudioExclusive.write(settings_, exclusiveCheck_->isChecked());
        AudioPassthrough.write(settings_, passthroughCheck_->isChecked());
        AudioPassthroughAc3.write(settings_, ptAc3Check_->isChecked());
        AudioPassthroughEac3.write(settings_, ptEac3Check_->isChecked());
        AudioPassthroughDts.write(settings_, ptDtsCheck_->isChecked());
        AudioPassthroughDtsHd.write(settings_, ptDtsHdCheck_->isChecked());
        AudioPassthroughTrueHd.write(settings_, ptTrueHdCheck_->isChecked());
    }
    AudioVolume.write(settings_, volumeSlider_->value());

    const QString gpuApi = gpuApiCombo_->currentData().toString();
    if (!gpuApi.isEmpty())
        VideoGpuApi.write(settings_, gpuApi);
    VideoVoIndex.write(settings_, int(kGpuApiNames.indexOf(gpuApi)));
    VideoHwdec.write(settings_, hwdecCombo_->currentText());
    VideoScaling.write(settings_, scalerCombo_->currentText());
    VideoDeband.write(settings_, debandCheck_->isChecked());
    VideoDebandStrength.write(settings_, debandStrengthCombo_->currentIndex());
    VideoMotionSmoothing.write(settings_, motionCheck_->isChecked());
    VideoRenderProfile.write(settings_, profileCombo_->currentIndex());

    GeneralRememberPos.write(settings_, rememberPosCheck_->isChecked());
    GeneralResume.write(settings_, resumeCheck_->isChecked());
    GeneralScreenshotDir.write(settings_, screenshotDirEdit_->text());
    GeneralScreenshotFormat.write(settings_, screenshotFormatCombo_->currentText());
    AudioDsdMode.write(settings_, dsdModeCombo_->currentIndex());
    RemoteEnabled.write(settings_, remoteCheck_->isChecked());

    // A blank address keeps the stored one, as an empty field does.
    const QString apiUrl = apiUrlEdit_->text().trimmed();
    if (!apiUrl.isEmpty())
        OriginalsApiUrl.write(settings_, apiUrl);

    SubtitleFont.write(settings_, subFontCombo_->currentText());
    SubtitleSize.write(settings_, subSizeSlider_->value());
    SubtitleBold.write(settings_, subBoldCheck_->isChecked());
    SubtitleColor.write(settings_, subColorCombo_->currentIndex());
    SubtitleShadow.write(settings_, subShadowCheck_->isChecked());
    SubtitleAutoLoad.write(settings_, subAutoLoadCheck_->isChecked());

    PapagoClientId.write(settings_, papagoIdEdit_->text().trimmed());
    secrets_->writeKnown(this);

    // Last.fm: the client reads these from the account store.
    {
        QSettings account = SettingsStores::account();
        LastfmEnabled.write(account, lastfmEnabledCheck_->isChecked());
        const QString apiKey = lastfmApiKeyEdit_->text().trimmed();
        if (apiKey.isEmpty())
            LastfmApiKey.remove(account);
        else
            LastfmApiKey.write(account, apiKey);
    }
    if (scrobbler_)
        scrobbler_->reloadSettings();

    applyToPlayer();
    Q_EMIT settingsApplied();
}

SettingsDialog::DebandOptions SettingsDialog::debandOptions(int strength)
{
    // 보통 is libmpv's own default; 강하게 is the HiEnd profile's.
    switch (strength) {
    case 0: return {1, 32, 16, 16};
    case 2: return {4, 64, 20, 32};
    default: return {1, 48, 16, 32};
    }
}

void SettingsDialog::onOk()
{
    onApply();
    accept();
}

SettingsDialog::EngineChoices SettingsDialog::engineChoices() const
{
    EngineChoices choices;
    choices.volume = volumeSlider_->value();
    choices.hwdec = hwdecCombo_->currentText();
    choices.scaler = firstWord(scalerCombo_->currentText());
    choices.toneMapping = firstWord(toneMapCombo_->currentText());
    choices.deband = debandCheck_->isChecked();
    choices.debandStrength = debandStrengthCombo_->currentIndex();
    choices.motion = motionCheck_->isChecked();
    choices.profile = profileCombo_->currentIndex();
    choices.subtitles = {subFontCombo_->currentText(), subSizeSlider_->value(),   subBoldCheck_->isChecked(),
                         subColorCombo_->currentIndex(), subShadowCheck_->isChecked(), subAutoLoadCheck_->isChecked()};
    return choices;
}

void SettingsDialog::followEngineVolume(int volume)
{
    // Moved elsewhere while the dialog is open (the remote control): shown
    // here too, unless the user has moved the dialog's slider.
    if (volumeSlider_->value() != sent_.volume)
        return;
    volumeSlider_->setValue(volume);
    sent_.volume = volume;
}

void SettingsDialog::applyToPlayer()
{
    if (!core_)
        return;
    if (!sharedPcmSession_)
        applyAudioOutput();
    // Only what the user changed in the dialog since it opened (or since the
    // last Apply) goes to the engine. Everything else stays as the engine
    // runs it: the decoder and scaling the player chose for this machine at
    // start, a cover's software decoding in the music view (a new decoder
    // restarts the song), a volume set with the keys.
    const EngineChoices now = engineChoices();
    const EngineChoices was = std::exchange(sent_, now);
    if (now.volume != was.volume)
        core_->setVolume(now.volume);

    // The entry's decoder name, as the platform layer lists it.
    if (now.hwdec != was.hwdec)
        core_->setHwdec(hwdecCombo_->currentData().toString());

    if (now.scaler != was.scaler) {
        core_->setProperty(QString::fromLatin1(MpvProperty::Scale), now.scaler);
        core_->setProperty(QString::fromLatin1(MpvProperty::Dscale), now.scaler);
    }
    if (now.toneMapping != was.toneMapping && now.toneMapping != QLatin1String("clip"))
        core_->setProperty(QString::fromLatin1(MpvProperty::ToneMapping), now.toneMapping);
    // A flag: libmpv refuses an integer for "deband".
    if (now.deband != was.deband)
        core_->setProperty(QString::fromLatin1(MpvProperty::Deband), now.deband);
    if (now.motion != was.motion)
        core_->setMotionSmoothing(now.motion);
    // After the above: the profile's own scalers and deband replace them.
    const bool profileChanged = now.profile != was.profile;
    if (profileChanged)
        core_->applyRenderProfile(RenderProfile(now.profile));
    // The strength after the profile, whose own deband options it replaces:
    // what the user chose is what debanding does, whichever turned it on.
    if (profileChanged || now.debandStrength != was.debandStrength) {
        const DebandOptions deband = debandOptions(now.debandStrength);
        core_->setProperty(QString::fromLatin1(MpvProperty::DebandIterations), deband.iterations);
        core_->setProperty(QString::fromLatin1(MpvProperty::DebandThreshold), deband.threshold);
        core_->setProperty(QString::fromLatin1(MpvProperty::DebandRange), deband.range);
        core_->setProperty(QString::fromLatin1(MpvProperty::DebandGrain), deband.grain);
    }

    // The engine's own subtitle styling reads what was just stored; it is
    // the same one it applies after every file load.
    if (now.subtitles != was.subtitles)
        core_->applySubtitleStyle();
}

void SettingsDialog::applyAudioOutput()
{
    // Each change below restarts the audio output (an audible gap): only what
    // differs from what the engine runs with is sent.
    QString device = deviceCombo_->currentData().toString();
    if (device.isEmpty())
        device = QStringLiteral("auto");
    if (core_->audioDevice() != device) // as asked last, known without waiting for libmpv
        core_->setAudioDevice(device);

    const bool exclusive = exclusiveCheck_->isChecked();
    if (core_->audioExclusive() != exclusive)
        core_->setAudioExclusive(exclusive);

    if (exclusive && passthroughCheck_->isChecked()) {
        QStringList codecs;
        const std::pair<QCheckBox *, const char *> table[] = {
            {ptAc3Check_, "ac3"}, {ptEac3Check_, "eac3"}, {ptDtsCheck_, "dts"},
            {ptDtsHdCheck_, "dts-hd"}, {ptTrueHdCheck_, "truehd"}};
        for (const auto &[check, codec] : table) {
            if (check->isChecked())
                codecs << QString::fromLatin1(codec);
        }
        if (!core_->passthroughEnabled() || core_->passthroughCodecs() != codecs.join(QLatin1Char(','))) {
            core_->setPassthroughCodecs(codecs);
            core_->setPassthrough(true);
        }
    } else if (core_->passthroughEnabled()) {
        core_->setPassthrough(false);
    }
}
