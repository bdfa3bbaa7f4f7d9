// The settings dialog's five pages and the small behaviours inside them:
// device list, enabling rules, notices, subtitle preview, folder chooser and
// the Last.fm account box.
#include "settings/SettingsDialog.h"

#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "kit/Theme.h"
#include "online/RemoteControlServer.h"
#include "online/ScrobbleManager.h"
#include "platform/PlatformDefaults.h"
#include "settings/SettingsStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Cap on the rows kept in the recent-scrobble list. formatScrobbleEntry inserts at the top and
// trims from the bottom, so the 31st entry pushes out the oldest one.
constexpr int kMaxRecentScrobbles = 30;

// Builds a parentless page and returns its vertical layout through the out-parameter. The caller
// fills the layout and then hands the page to addPage. The object name lets stylesheets and
// lookups find each page by name.
QWidget *makePage(const char *objectName, QVBoxLayout **layout)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(objectName));
    // A plain QWidget paints no stylesheet background unless this attribute is set, so themed page
    // backgrounds depend on it.
    page->setAttribute(Qt::WA_StyledBackground, true);
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(16, 16, 16, 16);
    (*layout)->setSpacing(12);
    return page;
}

// Every group on these pages uses the same form settings. WrapLongRows drops a field under its
// label when the two do not fit side by side. AllNonFixedFieldsGrow lets combos and edits stretch
// to the form's width.
QFormLayout *makeForm(QGroupBox *group)
{
    auto *form = new QFormLayout(group);
    form->setSpacing(8);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// Word-wrapped label with a given stylesheet, owned by the parent passed in; used for every hint
// and notice on the pages.
QLabel *makeNote(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// Shared look for the warning notices: noticeStyle from the settings style helpers, given two
// fixed hex colours and the theme's warning colour.
QString warningNoticeStyle()
{
    return noticeStyle(QStringLiteral("#1A140A"), QStringLiteral("#70531C"), Theme::Warning);
}

// Small dim text for secondary notes; also the style setRemoteState uses for the Off state.
QString plainNoteStyle()
{
    return QStringLiteral("color: %1; font-size: 11px;").arg(Theme::TextDim);
}

// Items are added in list order, so an item's index is its position in the list. Code elsewhere
// reads choices by index: the DSD loop below and the subtitle colour table.
QComboBox *makeCombo(const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    return combo;
}

// A row holding a stretching field and a fixed-width companion.
QWidget *makeFieldRow(QWidget *field, QWidget *companion)
{
    // The row has no parent here; adding it to a form row reparents it to the form's widget.
    // Stretch 1 gives the field all spare width, while the companion keeps its own size.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(companion);
    return row;
}

} // namespace

// --- Audio --------------------------------------------------------------------

void SettingsDialog::buildAudioPage()
{
    // Filled in by makePage through the out-parameter.
    QVBoxLayout *layout = nullptr;
    QWidget *page = makePage("settingsAudioPage", &layout);
    // System and output names are spliced into several labels below, so the texts match the
    // platform the player runs on.
    const QString system = PlatformDefaults::systemName();
    const QString output = PlatformDefaults::audioOutputName();

    auto *deviceGroup = new QGroupBox(QStringLiteral("오디오 출력 장치"), page);
    QFormLayout *deviceForm = makeForm(deviceGroup);
    // Each item's data holds the device name ("auto" for the default). updateExclusiveAvailable
    // and the stored-device lookup in refreshAudioDevices both read that data, not the visible
    // text.
    deviceCombo_ = new QComboBox(deviceGroup);
    auto *refresh = new QPushButton(QStringLiteral("새로고침"), deviceGroup);
    refresh->setFocusPolicy(Qt::NoFocus);
    refresh->setFixedWidth(80);
    // Re-reads the device list on demand; the stored choice is reselected if it is still present.
    connect(refresh, &QPushButton::clicked, this, &SettingsDialog::refreshAudioDevices);
    deviceForm->addRow(QStringLiteral("출력 장치:"), makeFieldRow(deviceCombo_, refresh));
    // The wording names the platform's audio output. Whether the box can be ticked is decided per
    // device by updateExclusiveAvailable.
    exclusiveCheck_ = new QCheckBox(QStringLiteral("%1 Exclusive Mode (독점 모드)").arg(output), deviceGroup);
    deviceForm->addRow(QString(), exclusiveCheck_);
    exclusiveNotice_ = makeNote(
        QStringLiteral("독점 모드에서는 다른 앱의 소리가 일시적으로 차단될 수 있습니다.\n"
                       "HDMI AV 리시버의 Dolby Atmos / DTS:X bitstream, 또는 공유 PCM에서 5.1 / 7.1 출력 문제가 "
                       "있을 때만 사용하세요."),
        warningNoticeStyle(), deviceGroup);
    // Hidden at first because the box starts unticked; the toggled handler further down shows it
    // when the box is ticked.
    exclusiveNotice_->hide();
    deviceForm->addRow(QString(), exclusiveNotice_);
    // The reason text is fixed once here. Only its visibility changes later, in
    // updateExclusiveAvailable, following the selected device.
    exclusiveUnavailableNote_ =
        makeNote(QStringLiteral("⚠ ") + PlatformDefaults::exclusiveOutputUnavailableReason(), warningNoticeStyle(),
                 deviceGroup);
    exclusiveUnavailableNote_->setObjectName(QStringLiteral("settingsExclusiveUnavailable"));
    exclusiveUnavailableNote_->hide();
    deviceForm->addRow(QString(), exclusiveUnavailableNote_);
    // Every change of selection re-checks whether the device allows exclusive output. That
    // includes the changes caused by clear() and addItem() while refreshAudioDevices refills the
    // list.
    connect(deviceCombo_, &QComboBox::currentIndexChanged, this, &SettingsDialog::updateExclusiveAvailable);
    // Shown while exclusive output is off; it names the system's sound settings for channel setup.
    sharedNotice_ = makeNote(
        QStringLiteral("공유 모드 기본값: 다른 앱과 동시에 소리를 재생합니다.\n"
                       "5.1 / 7.1 PCM 서라운드는 %1 사운드 설정에서 채널 수를 구성하면 지원됩니다.\n"
                       "HDMI AV 리시버의 Dolby Atmos / DTS:X bitstream 또는 채널 문제가 있으면 독점 모드를 켜세요.")
            .arg(system),
        noticeStyle(Theme::AccentDeep, QStringLiteral("#176A5D"), Theme::AccentBright), deviceGroup);
    deviceForm->addRow(QString(), sharedNotice_);
    // The two notices swap with the box. When updateExclusiveAvailable unticks the box itself,
    // this handler runs first and shows the shared notice. updateExclusiveAvailable then sets the
    // notice's visibility last, so its rule wins.
    connect(exclusiveCheck_, &QCheckBox::toggled, this, [this](bool on) {
        exclusiveNotice_->setVisible(on);
        sharedNotice_->setVisible(!on);
    });
    layout->addWidget(deviceGroup);

    // Passthrough only makes sense in exclusive mode; updatePassthroughEnabled enforces that on
    // the box and the codec ticks.
    auto *ptGroup = new QGroupBox(QStringLiteral("오디오 패스스루 (비트스트림 전송)"), page);
    auto *ptLayout = new QVBoxLayout(ptGroup);
    ptLayout->setSpacing(6);
    passthroughCheck_ = new QCheckBox(QStringLiteral("패스스루 활성화 (AV 리시버 디코딩)"), ptGroup);
    ptLayout->addWidget(passthroughCheck_);
    auto *ptNote = new QLabel(QStringLiteral("활성화 시 아래 선택한 포맷을 디코딩 없이 AV 리시버로 전송합니다."), ptGroup);
    ptNote->setStyleSheet(plainNoteStyle());
    ptLayout->addWidget(ptNote);
    // Three to a row: the five in one row are wider than the dialog's
    // opening width and would be cut off.
    auto *codecRow = new QWidget(ptGroup);
    // A grid instead of one row, so the five codec boxes wrap after three.
    auto *codecLayout = new QGridLayout(codecRow);
    // The 16-pixel left margin indents the codecs under the passthrough switch they depend on.
    codecLayout->setContentsMargins(16, 0, 0, 0);
    codecLayout->setHorizontalSpacing(16);
    codecLayout->setVerticalSpacing(6);
    ptAc3Check_ = new QCheckBox(QStringLiteral("Dolby Digital (AC3)"), codecRow);
    ptEac3Check_ = new QCheckBox(QStringLiteral("Dolby Digital+ (E-AC3)"), codecRow);
    ptDtsCheck_ = new QCheckBox(QStringLiteral("DTS Core"), codecRow);
    ptDtsHdCheck_ = new QCheckBox(QStringLiteral("DTS-HD MA"), codecRow);
    ptTrueHdCheck_ = new QCheckBox(QStringLiteral("TrueHD / Atmos"), codecRow);
    // Cell index to grid position. Cells 0..4 land at (0,0), (0,1), (0,2), (1,0) and (1,1): row is
    // cell/3 and column is cell%3.
    int cell = 0;
    for (QCheckBox *check : {ptAc3Check_, ptEac3Check_, ptDtsCheck_, ptDtsHdCheck_, ptTrueHdCheck_}) {
        codecLayout->addWidget(check, cell / 3, cell % 3);
        ++cell;
    }
    // Column 3 stays empty and takes the stretch, so the three codec columns keep their natural
    // widths and stay to the left.
    codecLayout->setColumnStretch(3, 1);
    ptLayout->addWidget(codecRow);
    // Both switches feed the same rule, so a change to either recomputes which passthrough
    // controls can be used.
    connect(exclusiveCheck_, &QCheckBox::toggled, this, &SettingsDialog::updatePassthroughEnabled);
    connect(passthroughCheck_, &QCheckBox::toggled, this, &SettingsDialog::updatePassthroughEnabled);
    layout->addWidget(ptGroup);

    auto *volumeGroup = new QGroupBox(QStringLiteral("볼륨"), page);
    QFormLayout *volumeForm = makeForm(volumeGroup);
    // The range runs from silence to the engine's maximum, which the label shows as a percentage.
    volumeSlider_ = new QSlider(Qt::Horizontal, volumeGroup);
    volumeSlider_->setRange(0, MpvCore::MaxVolume);
    volumeLabel_ = new QLabel(volumeGroup);
    volumeLabel_->setFixedWidth(40);
    // Connected before setValue so the label follows the slider from the first change on.
    connect(volumeSlider_, &QSlider::valueChanged, this,
            [this](int value) { volumeLabel_->setText(QStringLiteral("%1%").arg(value)); });
    volumeSlider_->setValue(100);
    // The label is also set directly, so it reads 100% even if setValue emitted nothing.
    volumeLabel_->setText(QStringLiteral("100%"));
    volumeForm->addRow(QStringLiteral("볼륨:"), makeFieldRow(volumeSlider_, volumeLabel_));
    layout->addWidget(volumeGroup);

    auto *dsdGroup = new QGroupBox(QStringLiteral("DSD 네이티브 재생 (.dsf / .dff)"), page);
    QFormLayout *dsdForm = makeForm(dsdGroup);
    // Item order is the mode number passed to PlatformDefaults: 0 is PCM conversion, 1 is DoP and
    // 2 is DSD Direct.
    dsdModeCombo_ = makeCombo({QStringLiteral("PCM 변환 (호환성 우선)"),
                               QStringLiteral("DoP (DSD over PCM - %1 독점모드 필요)").arg(output),
                               QStringLiteral("DSD Direct (ASIO 전용 DAC 필요)")},
                              dsdGroup);
    dsdForm->addRow(QStringLiteral("DSD 출력 모드:"), dsdModeCombo_);
    // Modes the platform cannot play are shown greyed, with the reason.
    bool allModes = true;
    // A QComboBox's default model is a QStandardItemModel, so the cast normally succeeds. The null
    // check only skips greying out the item if a different model were installed.
    auto *dsdModel = qobject_cast<QStandardItemModel *>(dsdModeCombo_->model());
    // Each mode is asked about separately. An unavailable mode is disabled in the popup and gets
    // the platform's reason as its tooltip; an available one is left alone.
    for (int mode = 0; mode < dsdModeCombo_->count(); ++mode) {
        if (PlatformDefaults::dsdModeAvailable(mode))
            continue;
        // One unavailable mode is enough to swap the general DSD note for the platform's reason.
        allModes = false;
        if (QStandardItem *item = dsdModel ? dsdModel->item(mode) : nullptr)
            item->setEnabled(false);
        dsdModeCombo_->setItemData(mode, PlatformDefaults::dsdModeUnavailableReason(), Qt::ToolTipRole);
    }
    // With every mode playable, the note explains what DoP and DSD Direct need. Otherwise it shows
    // why some modes are greyed out.
    const QString dsdNote = allModes ? QStringLiteral("DoP: %1 독점 모드 + DSD 지원 DAC 필요.\n"
                                                      "DSD Direct: ASIO 드라이버 설치 필요 (전문가용).")
                                           .arg(output)
                                     : PlatformDefaults::dsdModeUnavailableReason();
    dsdForm->addRow(QString(), makeNote(dsdNote, plainNoteStyle(), dsdGroup));
    layout->addWidget(dsdGroup);

    auto *remoteGroup = new QGroupBox(QStringLiteral("스마트폰 리모컨 (Wi-Fi)"), page);
    QFormLayout *remoteForm = makeForm(remoteGroup);
    // The server state itself comes back through setRemoteState; this box only records the choice.
    remoteCheck_ = new QCheckBox(QStringLiteral("리모컨 서버 활성화 (포트 7373)"), remoteGroup);
    remoteForm->addRow(remoteCheck_);
    // The phone needs the pairing token as well as the address: the server
    // answers nobody without it. The token comes from the secret store a
    // moment after the remote is switched on here (or on opening, when it is
    // on already): the first read makes it, and while the remote is off
    // nothing asks the desktop's keyring for it.
    const auto remoteText = [](const QString &where) {
        // Wraps one or more addresses in the instruction text; used for both the generic
        // placeholder and the real pairing addresses.
        return QStringLiteral("활성화 후 같은 Wi-Fi의 스마트폰 브라우저에서\n%1 접속 → 재생/일시정지/볼륨 제어 가능.").arg(where);
    };
    // Generic address with the server's default port, shown until a token is read or when no
    // pairing address can be built.
    const QString anyAddress = QStringLiteral("http://[PC IP]:%1").arg(RemoteControlServer::DefaultPort);
    QLabel *remoteNote = makeNote(remoteText(anyAddress), plainNoteStyle(), remoteGroup);
    // The note is the connection's context, so the handler goes away with the note. Only switching
    // on triggers a read; switching off leaves the note's last text in place.
    connect(remoteCheck_, &QCheckBox::toggled, remoteNote, [remoteNote, remoteText, anyAddress](bool on) {
        if (!on)
            return;
        // The token arrives in a callback, again tied to the note. An empty token with an error
        // shows the store's notice. An empty token without an error falls back to the generic
        // address. Otherwise every pairing address is listed, one per line.
        RemoteControlServer::readToken(remoteNote, [remoteNote, remoteText, anyAddress](const QString &token,
                                                                                        const QString &error) {
            if (token.isEmpty() && !error.isEmpty()) {
                remoteNote->setText(RemoteControlServer::tokenUnavailableNotice(error));
                return;
            }
            const QStringList addresses = token.isEmpty() ? QStringList() : RemoteControlServer::pairingAddresses(token);
            remoteNote->setText(remoteText(addresses.isEmpty() ? anyAddress : addresses.join(QLatin1Char('\n'))));
        });
    });
    remoteNote->setObjectName(QStringLiteral("settingsRemoteAddress"));
    // Selectable so the address and token can be copied by hand to the phone.
    remoteNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    remoteForm->addRow(remoteNote);
    // Hidden until setRemoteState reports a first state.
    remoteStateLabel_ = makeNote(QString(), plainNoteStyle(), remoteGroup);
    remoteStateLabel_->setObjectName(QStringLiteral("settingsRemoteState"));
    remoteStateLabel_->hide();
    remoteForm->addRow(remoteStateLabel_);
    layout->addWidget(remoteGroup);
    // The stretch keeps the groups packed at the top when the page is taller than its content.
    layout->addStretch();

    // Order of the start-up steps: the exclusive wish is set first, then passthrough enablement is
    // computed, the codec ticks default to on, and finally refreshAudioDevices lets the selected
    // device decide whether the exclusive box is enabled.
    addPage(page, QStringLiteral("오디오"));
    setExclusiveWish(false);
    passthroughCheck_->setChecked(false);
    updatePassthroughEnabled();
    // The codec ticks are set while still disabled; they keep this state and take effect once
    // exclusive and passthrough are both on.
    for (QCheckBox *check : {ptAc3Check_, ptEac3Check_, ptDtsCheck_, ptDtsHdCheck_, ptTrueHdCheck_})
        check->setChecked(true);
    refreshAudioDevices();
}

// Each state chooses the text and colour of the state line. port is only used for PortUnavailable
// and tokenError only for TokenUnavailable. The label is shown for every state, Off included.
void SettingsDialog::setRemoteState(RemoteState state, quint16 port, const QString &tokenError)
{
    switch (state) {
    case RemoteState::Off:
        remoteStateLabel_->setText(QStringLiteral("리모컨 서버 꺼짐"));
        remoteStateLabel_->setStyleSheet(plainNoteStyle());
        break;
    case RemoteState::Listening:
        remoteStateLabel_->setText(QStringLiteral("● 리모컨 서버 실행 중: 위 주소로 접속하세요."));
        remoteStateLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700;").arg(Theme::Accent));
        break;
    case RemoteState::PortUnavailable:
        remoteStateLabel_->setText(
            QStringLiteral("⚠ 포트 %1을(를) 다른 프로그램이 사용 중이라 리모컨 서버를 시작할 수 없습니다.")
                .arg(port));
        remoteStateLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(Theme::Warning));
        break;
    case RemoteState::TokenUnavailable:
        remoteStateLabel_->setText(RemoteControlServer::tokenUnavailableNotice(tokenError));
        remoteStateLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(Theme::Warning));
        break;
    }
    remoteStateLabel_->show();
}

// Passthrough can be switched only in exclusive mode, and the codecs only when passthrough is on
// as well. Example: exclusive on and passthrough off enables the passthrough box but keeps the
// five codecs disabled. Ticks are never cleared here, only enabled or disabled.
void SettingsDialog::updatePassthroughEnabled()
{
    const bool exclusive = exclusiveCheck_->isChecked();
    passthroughCheck_->setEnabled(exclusive);
    const bool codecs = exclusive && passthroughCheck_->isChecked();
    for (QCheckBox *check : {ptAc3Check_, ptEac3Check_, ptDtsCheck_, ptDtsHdCheck_, ptTrueHdCheck_})
        check->setEnabled(codecs);
}

// Keeps the exclusive box in line with the selected device. Without a combo yet (before the audio
// page is built) it does nothing.
void SettingsDialog::updateExclusiveAvailable()
{
    if (sharedPcmSession_ || !deviceCombo_)
        return; // the session's own rule holds the box
    // Decided from the selected item's data, the device name or "auto", not from its label.
    const bool possible = PlatformDefaults::exclusiveOutputPossible(deviceCombo_->currentData().toString());
    // Acts only when possibility changes, so repeated calls for the same device do not overwrite
    // the remembered wish. Example: tick exclusive on device A, pick device B where it is
    // impossible. The wish is saved as true and the box is unticked. Going back to A ticks it
    // again.
    if (possible != exclusiveCheck_->isEnabled()) {
        if (possible) {
            exclusiveCheck_->setEnabled(true);
            exclusiveCheck_->setChecked(exclusiveWish_);
        } else {
            exclusiveWish_ = exclusiveCheck_->isChecked();
            exclusiveCheck_->setChecked(false);
            exclusiveCheck_->setEnabled(false);
        }
    }
    // An empty tooltip when exclusive output is possible removes any reason left from an earlier
    // device.
    exclusiveCheck_->setToolTip(possible ? QString() : PlatformDefaults::exclusiveOutputUnavailableReason());
    exclusiveUnavailableNote_->setVisible(!possible);
    // The shared-mode notice ends by recommending exclusive output: not
    // beside a box that cannot be ticked.
    if (sharedNotice_)
        sharedNotice_->setVisible(possible && !exclusiveCheck_->isChecked());
}

// Records the requested state and applies it only if the box is enabled. While the device forbids
// exclusive output, the wish waits until updateExclusiveAvailable re-enables the box.
void SettingsDialog::setExclusiveWish(bool on)
{
    exclusiveWish_ = on;
    if (exclusiveCheck_->isEnabled())
        exclusiveCheck_->setChecked(on);
}

// Replaces the device source and refills the list at once, so the combo reflects the new source
// straight away.
void SettingsDialog::setDeviceSource(const DeviceSource &source)
{
    deviceSource_ = source;
    refreshAudioDevices();
}

// Refills the device list. The "auto" entry always comes first, so the list is never empty and
// index 0 means the default device.
void SettingsDialog::refreshAudioDevices()
{
    if (!deviceCombo_)
        return;
    deviceCombo_->clear();
    deviceCombo_->addItem(QStringLiteral("기본 장치 (auto)"), QStringLiteral("auto"));
    // Without a device source or an engine core, only the default entry remains.
    if (!core_ && !deviceSource_)
        return;
    // A supplied device source takes precedence over asking the engine core.
    const QVariantList devices = deviceSource_ ? deviceSource_() : core_->audioDevices();
    for (const QVariant &device : devices) {
        // Each device is a map with "name" and "description". The label comes from the platform
        // helper; a device whose label is empty is left out.
        const QVariantMap map = device.toMap();
        const QString name = map.value(QStringLiteral("name")).toString();
        const QString label =
            PlatformDefaults::audioDeviceLabel(name, map.value(QStringLiteral("description")).toString());
        if (!label.isEmpty())
            deviceCombo_->addItem(label, name);
    }
    // The stored device must match an item's name exactly, case included. If it is not found, the
    // first item added to the cleared list (the default entry) stays selected.
    const QString stored = SettingKeys::AudioDevice.read(settings_);
    const int index = deviceCombo_->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        deviceCombo_->setCurrentIndex(index);
    // Called explicitly because the selection may end on the same index as before, in which case
    // no last index-change signal re-evaluates the exclusive box.
    updateExclusiveAvailable();
}

// --- Video --------------------------------------------------------------------

void SettingsDialog::buildVideoPage()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = makePage("settingsVideoPage", &layout);

    auto *decodeGroup = new QGroupBox(QStringLiteral("비디오 디코딩"), page);
    QFormLayout *decodeForm = makeForm(decodeGroup);
    // The decoders and graphics interfaces of this system, by their own names.
    hwdecCombo_ = new QComboBox(decodeGroup);
    // The text is what the user sees; the item data holds the decoder value the settings store.
    for (const PlatformDefaults::DecoderChoice &choice : PlatformDefaults::hardwareDecoderChoices())
        hwdecCombo_->addItem(choice.text, choice.hwdec);
    decodeForm->addRow(QStringLiteral("하드웨어 디코딩:"), hwdecCombo_);
    gpuApiCombo_ = new QComboBox(decodeGroup);
    // Same split for graphics interfaces: visible text, and the interface name as item data.
    for (const PlatformDefaults::GpuApiChoice &choice : PlatformDefaults::gpuApiChoices())
        gpuApiCombo_->addItem(choice.text, choice.name);
    decodeForm->addRow(QStringLiteral("GPU API:"), gpuApiCombo_);
    QLabel *notice = makeNote(
        QStringLiteral("⚠️  하드웨어 디코딩 및 비디오 출력 변경은 <b>다음 실행 시 적용</b>됩니다."),
        warningNoticeStyle(), decodeGroup);
    // Rich text is needed for the bold part of the notice.
    notice->setTextFormat(Qt::RichText);
    decodeForm->addRow(QString(), notice);
    // The platform's note on graphics interfaces gets a row only when it has something to say.
    if (const QString gpuApiNote = PlatformDefaults::gpuApiNote(); !gpuApiNote.isEmpty())
        decodeForm->addRow(QString(), makeNote(gpuApiNote, descriptionLabelStyle(11), decodeGroup));
    layout->addWidget(decodeGroup);

    auto *profileGroup = new QGroupBox(QStringLiteral("GPU 렌더링 프로파일"), page);
    QFormLayout *profileForm = makeForm(profileGroup);
    // Four profiles at indices 0 to 3; the note below lists the scaler behind each.
    profileCombo_ = makeCombo({QStringLiteral("Eco (절전 - 노트북 통합 GPU)"),
                               QStringLiteral("Balanced (균형 - 중급 GPU)"),
                               QStringLiteral("Quality (화질 - 고급 GPU) [기본값]"),
                               QStringLiteral("HiEnd (최고화질 - 전문가용)")},
                              profileGroup);
    // Index 2 is the profile marked as the default in its own label.
    profileCombo_->setCurrentIndex(2);
    profileForm->addRow(QStringLiteral("렌더링 프로파일:"), profileCombo_);
    profileForm->addRow(QString(), makeNote(QStringLiteral("Eco: bilinear | Balanced: spline36 | Quality: "
                                                           "ewa_lanczossharp | HiEnd: ewa_lanczossharp4sharpest"),
                                            descriptionLabelStyle(10), profileGroup));
    layout->addWidget(profileGroup);

    auto *detailGroup = new QGroupBox(QStringLiteral("화질 세부 설정 (Advanced)"), page);
    QFormLayout *detailForm = makeForm(detailGroup);
    // Six upscaling choices; index 3 (spline36) is selected at start.
    scalerCombo_ = makeCombo({QStringLiteral("bilinear (빠름)"), QStringLiteral("bicubic"), QStringLiteral("lanczos"),
                              QStringLiteral("spline36"), QStringLiteral("ewa_lanczos (최고품질)"),
                              QStringLiteral("ewa_lanczossharp")},
                             detailGroup);
    scalerCombo_->setCurrentIndex(3);
    detailForm->addRow(QStringLiteral("업스케일링:"), scalerCombo_);
    // No index is set, so the first entry, "auto", starts selected.
    toneMapCombo_ = makeCombo({QStringLiteral("auto"), QStringLiteral("bt.2390 (권장)"), QStringLiteral("hable"),
                               QStringLiteral("reinhard"), QStringLiteral("mobius"), QStringLiteral("clip (끄기)")},
                              detailGroup);
    detailForm->addRow(QStringLiteral("HDR 톤매핑:"), toneMapCombo_);
    debandCheck_ = new QCheckBox(QStringLiteral("디밴딩 (밴딩 노이즈 제거)"), detailGroup);
    detailForm->addRow(debandCheck_);
    // Three strengths; index 1, the middle one, is the starting choice.
    debandStrengthCombo_ =
        makeCombo({QStringLiteral("약하게"), QStringLiteral("보통"), QStringLiteral("강하게")}, detailGroup);
    debandStrengthCombo_->setCurrentIndex(1);
    detailForm->addRow(QStringLiteral("디밴딩 강도:"), debandStrengthCombo_);
    // The warning row right after it covers this option.
    motionCheck_ = new QCheckBox(QStringLiteral("모션 스무딩 (프레임 보간, 24fps→매끄러운 재생)"), detailGroup);
    detailForm->addRow(motionCheck_);
    detailForm->addRow(makeNote(QStringLiteral("주의: 일부 영상에서 아티팩트가 생길 수 있습니다."),
                                descriptionLabelStyle(11), detailGroup));
    layout->addWidget(detailGroup);
    layout->addStretch();

    addPage(page, QStringLiteral("비디오"));
}

// --- Subtitles ----------------------------------------------------------------

void SettingsDialog::buildSubtitlePage()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = makePage("settingsSubtitlePage", &layout);

    auto *styleGroup = new QGroupBox(QStringLiteral("자막 스타일"), page);
    QFormLayout *styleForm = makeForm(styleGroup);
    // The fonts this system has: a name it lacks would be stored while
    // libmpv draws another.
    subFontCombo_ = makeCombo(PlatformDefaults::subtitleFontChoices(), styleGroup);
    // The font list comes from the platform's subtitle font choices.
    styleForm->addRow(QStringLiteral("폰트:"), subFontCombo_);
    subSizeSlider_ = new QSlider(Qt::Horizontal, styleGroup);
    // Sizes 12 to 72, starting at 36. The size label is given "36" directly because setValue runs
    // before the label is connected.
    subSizeSlider_->setRange(12, 72);
    subSizeSlider_->setValue(36);
    subSizeLabel_ = new QLabel(QStringLiteral("36"), styleGroup);
    subSizeLabel_->setFixedWidth(30);
    // qOverload picks the int overload of setNum, since QLabel::setNum is overloaded.
    connect(subSizeSlider_, &QSlider::valueChanged, subSizeLabel_, qOverload<int>(&QLabel::setNum));
    styleForm->addRow(QStringLiteral("크기:"), makeFieldRow(subSizeSlider_, subSizeLabel_));
    subBoldCheck_ = new QCheckBox(QStringLiteral("굵게"), styleGroup);
    styleForm->addRow(subBoldCheck_);
    // The order of these four colours is the colour index that subtitlePreviewStyle maps to hex
    // values.
    subColorCombo_ = makeCombo(
        {QStringLiteral("흰색"), QStringLiteral("노란색"), QStringLiteral("하늘색"), QStringLiteral("연두색")}, styleGroup);
    styleForm->addRow(QStringLiteral("색상:"), subColorCombo_);
    subShadowCheck_ = new QCheckBox(QStringLiteral("그림자 효과"), styleGroup);
    // Shadow starts on, like automatic subtitle loading below.
    subShadowCheck_->setChecked(true);
    styleForm->addRow(subShadowCheck_);
    // The sample text and a fixed starting style; updateSubtitlePreview replaces the style with
    // one built from the controls.
    subPreview_ = new QLabel(QStringLiteral("자막 미리보기 — 푸레담솔 Quenlark"), styleGroup);
    subPreview_->setObjectName(QStringLiteral("settingsSubtitlePreview"));
    subPreview_->setAlignment(Qt::AlignCenter);
    subPreview_->setMinimumHeight(60);
    subPreview_->setWordWrap(true);
    subPreview_->setStyleSheet(QStringLiteral("background:#000; color:#fff; padding:10px 16px;border:1px solid "
                                              "#2B3B3C; border-radius:8px;font-family:'맑은 고딕'; font-size:24px;"));
    styleForm->addRow(QStringLiteral("미리보기:"), subPreview_);
    // Any change to font, colour, size, bold or shadow rebuilds the whole preview style from the
    // current values.
    connect(subFontCombo_, &QComboBox::currentIndexChanged, this, &SettingsDialog::updateSubtitlePreview);
    connect(subColorCombo_, &QComboBox::currentIndexChanged, this, &SettingsDialog::updateSubtitlePreview);
    connect(subSizeSlider_, &QSlider::valueChanged, this, &SettingsDialog::updateSubtitlePreview);
    connect(subBoldCheck_, &QCheckBox::toggled, this, &SettingsDialog::updateSubtitlePreview);
    connect(subShadowCheck_, &QCheckBox::toggled, this, &SettingsDialog::updateSubtitlePreview);
    // Deferred to the next pass of the event loop, so the first real preview style is computed
    // after the rest of the dialog has been built.
    QTimer::singleShot(0, this, &SettingsDialog::updateSubtitlePreview);
    layout->addWidget(styleGroup);

    auto *autoGroup = new QGroupBox(QStringLiteral("자막 자동 로드"), page);
    QFormLayout *autoForm = makeForm(autoGroup);
    subAutoLoadCheck_ = new QCheckBox(QStringLiteral("동영상과 같은 폴더에서 자막 자동 로드"), autoGroup);
    subAutoLoadCheck_->setChecked(true);
    autoForm->addRow(subAutoLoadCheck_);
    layout->addWidget(autoGroup);

    auto *osGroup = new QGroupBox(QStringLiteral("OpenSubtitles 자막 자동 다운로드"), page);
    auto *osLayout = new QVBoxLayout(osGroup);
    osLayout->setSpacing(6);
    // The hint is rich text with a link. Opening external links hands a click to the system
    // browser.
    QLabel *osHint = makeNote(
        QStringLiteral("<a href=\"https://www.opensubtitles.com/consumers\" style=\"color:%1;\">"
                       "www.opensubtitles.com</a>에서 API 키를 발급받아 입력하세요.<br>"
                       "<small style=\"color:%2;\">로그인 → 프로필 → API 섹션 → Consumer Key</small>")
            .arg(Theme::Accent, Theme::TextDim),
        descriptionLabelStyle(11), osGroup);
    osHint->setTextFormat(Qt::RichText);
    osHint->setOpenExternalLinks(true);
    osLayout->addWidget(osHint);
    // Built without a parent; addLayout below makes it part of the group's layout.
    auto *keyRow = new QHBoxLayout;
    auto *keyLabel = new QLabel(QStringLiteral("API Key:"), osGroup);
    keyLabel->setFixedWidth(60);
    keyRow->addWidget(keyLabel);
    osApiKeyEdit_ = new QLineEdit(osGroup);
    // The key is masked by default; the toggle button next to it switches between masked and plain
    // text.
    osApiKeyEdit_->setEchoMode(QLineEdit::Password);
    osApiKeyEdit_->setPlaceholderText(QStringLiteral("여기에 API 키를 입력하세요..."));
    keyRow->addWidget(osApiKeyEdit_, 1);
    auto *reveal = new QPushButton(QStringLiteral("표시"), osGroup);
    // Checkable, so one button both reveals and hides the key.
    reveal->setCheckable(true);
    reveal->setFocusPolicy(Qt::NoFocus);
    reveal->setFixedWidth(52);
    reveal->setStyleSheet(QStringLiteral("padding: 7px 4px;")); // the themed padding would cut the label
    connect(reveal, &QPushButton::toggled, this, [this](bool shown) {
        osApiKeyEdit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    keyRow->addWidget(reveal);
    osLayout->addLayout(keyRow);
    layout->addWidget(osGroup);

    auto *translateGroup = new QGroupBox(QStringLiteral("자동 번역 API"), page);
    QFormLayout *translateForm = makeForm(translateGroup);
    translateForm->addRow(QString(), makeNote(QStringLiteral("자막 다운로드 후 한국어로 자동 번역 시 사용합니다.\n"
                                                             "DeepL 또는 파파고 중 하나를 입력하세요."),
                                              descriptionLabelStyle(11), translateGroup));
    // The translation key and secret are masked, while the client ID field below is plain text.
    deeplKeyEdit_ = new QLineEdit(translateGroup);
    deeplKeyEdit_->setEchoMode(QLineEdit::Password);
    deeplKeyEdit_->setPlaceholderText(QStringLiteral("DeepL API Key (api-free.deepl.com)"));
    translateForm->addRow(QStringLiteral("DeepL API Key:"), deeplKeyEdit_);
    papagoIdEdit_ = new QLineEdit(translateGroup);
    papagoIdEdit_->setPlaceholderText(QStringLiteral("파파고 Client ID (developers.naver.com)"));
    translateForm->addRow(QStringLiteral("파파고 Client ID:"), papagoIdEdit_);
    papagoSecretEdit_ = new QLineEdit(translateGroup);
    papagoSecretEdit_->setEchoMode(QLineEdit::Password);
    papagoSecretEdit_->setPlaceholderText(QStringLiteral("파파고 Client Secret"));
    translateForm->addRow(QStringLiteral("파파고 Secret:"), papagoSecretEdit_);
    layout->addWidget(translateGroup);
    layout->addStretch();

    addPage(page, QStringLiteral("자막"));
}

// Builds the preview stylesheet. The size is two thirds of the subtitle size, clamped to 12..48:
// 36 gives 24, 72 gives 48, and 15 gives 10, which is raised to 12.
QString SettingsDialog::subtitlePreviewStyle(const QString &font, int size, bool bold, int colorIndex, bool shadow)
{
    const int previewSize = std::max(std::min(size * 2 / 3, 48), 12);
    static const QStringList colours{QStringLiteral("#ffffff"), QStringLiteral("#ffff00"), QStringLiteral("#87ceeb"),
                                     QStringLiteral("#90ee90")};
    // Indices 1 to 3 pick yellow, sky blue and light green; 0 and anything out of range, such as
    // -1 from an empty combo, fall back to white.
    const QString colour = colours.value(colorIndex >= 1 && colorIndex <= 3 ? colorIndex : 0);
    // The multi-argument arg calls fill the lowest placeholders first. Colour and font take %1 and
    // %2, the pixel size takes %3, and the weight and shadow take %4 and %5.
    return QStringLiteral("background:#000; color:%1; padding:10px 16px;border:1px solid #2B3B3C; "
                          "border-radius:8px;font-family:'%2'; font-size:%3px; %4 %5")
        .arg(colour, font)
        .arg(previewSize)
        .arg(bold ? QStringLiteral("font-weight:bold;") : QStringLiteral("font-weight:normal;"),
             shadow ? QStringLiteral("text-shadow: 1px 1px 3px #000000;") : QString());
}

// Returns until the preview label exists. Each control that is still missing is replaced by its
// build-time default: the fallback font, size 36, not bold, white, no shadow.
void SettingsDialog::updateSubtitlePreview()
{
    if (!subPreview_)
        return;
    subPreview_->setStyleSheet(subtitlePreviewStyle(
        subFontCombo_ ? subFontCombo_->currentText() : QStringLiteral("맑은 고딕"),
        subSizeSlider_ ? subSizeSlider_->value() : 36, subBoldCheck_ && subBoldCheck_->isChecked(),
        subColorCombo_ ? subColorCombo_->currentIndex() : 0, subShadowCheck_ && subShadowCheck_->isChecked()));
}

// --- General ------------------------------------------------------------------

void SettingsDialog::buildGeneralPage()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = makePage("settingsGeneralPage", &layout);

    auto *playGroup = new QGroupBox(QStringLiteral("재생 설정"), page);
    QFormLayout *playForm = makeForm(playGroup);
    // Remembering the position starts on; auto-resume of the last file starts off.
    rememberPosCheck_ = new QCheckBox(QStringLiteral("재생 위치 기억 (이어보기)"), playGroup);
    rememberPosCheck_->setChecked(true);
    playForm->addRow(rememberPosCheck_);
    resumeCheck_ = new QCheckBox(QStringLiteral("마지막 재생 파일 자동 재개"), playGroup);
    playForm->addRow(resumeCheck_);
    layout->addWidget(playGroup);

    auto *languageGroup = new QGroupBox(QStringLiteral("언어 설정"), page);
    QFormLayout *languageForm = makeForm(languageGroup);
    // Only the languages the player is written in: Korean.
    languageCombo_ = makeCombo({QStringLiteral("한국어")}, languageGroup);
    // A single entry, so the selection cannot change.
    languageForm->addRow(QStringLiteral("인터페이스 언어:"), languageCombo_);
    layout->addWidget(languageGroup);

    auto *shotGroup = new QGroupBox(QStringLiteral("스크린샷 설정"), page);
    QFormLayout *shotForm = makeForm(shotGroup);
    // Read-only: chooseScreenshotFolder is the only way the path gets filled.
    screenshotDirEdit_ = new QLineEdit(shotGroup);
    screenshotDirEdit_->setReadOnly(true);
    auto *browse = new QPushButton(QStringLiteral("찾아보기..."), shotGroup);
    browse->setFocusPolicy(Qt::NoFocus);
    connect(browse, &QPushButton::clicked, this, &SettingsDialog::chooseScreenshotFolder);
    shotForm->addRow(QStringLiteral("저장 폴더:"), makeFieldRow(screenshotDirEdit_, browse));
    // Image formats in order PNG, JPG, WEBP; PNG is selected at start.
    screenshotFormatCombo_ =
        makeCombo({QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("WEBP")}, shotGroup);
    shotForm->addRow(QStringLiteral("파일 형식:"), screenshotFormatCombo_);
    layout->addWidget(shotGroup);

    auto *originalsGroup = new QGroupBox(QStringLiteral("QUENLARK ORIGINALS"), page);
    QFormLayout *originalsForm = makeForm(originalsGroup);
    // The service's catalogue endpoint is shown as the placeholder and in the note below. If it is
    // empty, the note shows the "none" text instead.
    const QString catalogue = MakerService::endpoint(MakerService::CataloguePath).toString();
    apiUrlEdit_ = new QLineEdit(originalsGroup);
    apiUrlEdit_->setPlaceholderText(catalogue);
    originalsForm->addRow(QStringLiteral("API URL:"), apiUrlEdit_);
    originalsForm->addRow(QString(),
                          makeNote(QStringLiteral("기본값: %1\n변경 시 적용 버튼을 누르면 즉시 갱신됩니다.")
                                       .arg(catalogue.isEmpty() ? QStringLiteral("없음") : catalogue),
                                   descriptionLabelStyle(11), originalsGroup));
    layout->addWidget(originalsGroup);
    layout->addStretch();

    addPage(page, QStringLiteral("일반"));
}

// The folder dialog opens at the current path, or at the user's pictures folder when none is set
// yet.
void SettingsDialog::chooseScreenshotFolder()
{
    QString start = screenshotDirEdit_->text();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("스크린샷 저장 폴더 선택"), start,
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which leaves the previous folder in place.
    if (!chosen.isEmpty())
        screenshotDirEdit_->setText(chosen);
}

// --- Last.fm ------------------------------------------------------------------

void SettingsDialog::buildLastfmPage()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = makePage("settingsLastfmPage", &layout);
    // The client reads its switch and key from the account store; the page
    // shows and writes them there too.
    const QSettings account = SettingsStores::account();

    auto *title = new QLabel(QStringLiteral("Last.fm 스크로블링"), page);
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: %1;").arg(Theme::Text));
    layout->addWidget(title);
    layout->addWidget(makeNote(QStringLiteral("재생한 음악을 Last.fm에 자동으로 기록합니다.\n"
                                              "재생 시간이 50% 이상이거나 4분 이상이면 스크로블됩니다."),
                               descriptionLabelStyle(11), page));
    lastfmEnabledCheck_ = new QCheckBox(QStringLiteral("Last.fm 스크로블링 활성화"), page);
    // The switch and the key below are read from the account store when the page is built, not
    // from settings_.
    lastfmEnabledCheck_->setChecked(SettingKeys::LastfmEnabled.read(account));
    layout->addWidget(lastfmEnabledCheck_);

    auto *accountGroup = new QGroupBox(QStringLiteral("계정 연결"), page);
    auto *accountLayout = new QVBoxLayout(accountGroup);
    // A placeholder text; updateLastfmStatus at the end of the build replaces it with the real
    // state.
    lastfmStatusLabel_ = new QLabel(QStringLiteral("연결되지 않음"), accountGroup);
    lastfmStatusLabel_->setObjectName(QStringLiteral("lastfmStatus"));
    lastfmStatusLabel_->setWordWrap(true);
    lastfmStatusLabel_->setStyleSheet(descriptionLabelStyle(11));
    accountLayout->addWidget(lastfmStatusLabel_);
    auto *buttonRow = new QHBoxLayout;
    lastfmAuthButton_ = new QPushButton(QStringLiteral("Last.fm 계정 연결"), accountGroup);
    lastfmAuthButton_->setObjectName(QStringLiteral("btnLastfmAuth"));
    // The selector is scoped by object name, so the accent colours apply only to this button.
    lastfmAuthButton_->setStyleSheet(
        QStringLiteral("QPushButton#btnLastfmAuth { background: %1; border-color: %2; color: %2; font-weight: 700; }"
                       "QPushButton#btnLastfmAuth:hover { background: %3; color: %4; }")
            .arg(Theme::AccentDeep, Theme::Accent, Theme::Line, Theme::Text));
    lastfmAuthButton_->setFocusPolicy(Qt::NoFocus);
    lastfmLogoutButton_ = new QPushButton(QStringLiteral("로그아웃"), accountGroup);
    lastfmLogoutButton_->setObjectName(QStringLiteral("btnLastfmLogout"));
    // Disabled until updateLastfmStatus finds a session key.
    lastfmLogoutButton_->setEnabled(false);
    lastfmLogoutButton_->setFocusPolicy(Qt::NoFocus);
    buttonRow->addWidget(lastfmAuthButton_);
    buttonRow->addWidget(lastfmLogoutButton_);
    buttonRow->addStretch();
    accountLayout->addLayout(buttonRow);
    accountLayout->addWidget(makeNote(QStringLiteral("연결 버튼을 누르면 브라우저에서 Last.fm 인증 페이지가 열립니다.\n"
                                                     "로그인 후 푸레담솔로 돌아오면 자동으로 연결됩니다."),
                                      descriptionLabelStyle(10), accountGroup));
    layout->addWidget(accountGroup);

    auto *advancedGroup = new QGroupBox(QStringLiteral("고급 설정 (선택 사항)"), page);
    QFormLayout *advancedForm = makeForm(advancedGroup);
    // An empty field uses the app's own key, as the placeholder says.
    lastfmApiKeyEdit_ = new QLineEdit(advancedGroup);
    lastfmApiKeyEdit_->setPlaceholderText(QStringLiteral("기본값 사용 (비워두면 푸레담솔 앱 키 사용)"));
    lastfmApiKeyEdit_->setText(SettingKeys::LastfmApiKey.read(account));
    advancedForm->addRow(QStringLiteral("API 키:"), lastfmApiKeyEdit_);
    layout->addWidget(advancedGroup);

    auto *recentTitle = new QLabel(QStringLiteral("최근 스크로블 이력:"), page);
    recentTitle->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(Theme::Text));
    layout->addWidget(recentTitle);
    // Height bounded between 120 and 180 pixels. Uniform item sizes suits the identical one-line
    // rows and spares per-row measuring.
    recentScrobbleList_ = new QListWidget(page);
    recentScrobbleList_->setMinimumHeight(120);
    recentScrobbleList_->setMaximumHeight(180);
    recentScrobbleList_->setUniformItemSizes(true);
    layout->addWidget(recentScrobbleList_);
    layout->addStretch();

    // The page is added before the scrobbler's signals are wired; with no scrobbler, the account
    // buttons do nothing.
    addPage(page, QStringLiteral("📻 Last.fm"));

    connect(lastfmAuthButton_, &QPushButton::clicked, this, &SettingsDialog::onLastfmAuth);
    connect(lastfmLogoutButton_, &QPushButton::clicked, this, &SettingsDialog::onLastfmLogout);
    if (scrobbler_) {
        // Each scrobble adds a row to the recent list through formatScrobbleEntry.
        connect(scrobbler_, &ScrobbleManager::scrobbled, this, &SettingsDialog::formatScrobbleEntry);
        // A fetched key, ready credentials and any session change all redraw the account status
        // the same way.
        connect(scrobbler_, &ScrobbleManager::sessionKeyFetched, this, &SettingsDialog::updateLastfmStatus);
        connect(scrobbler_, &ScrobbleManager::credentialsReady, this, &SettingsDialog::updateLastfmStatus);
        connect(scrobbler_, &ScrobbleManager::sessionStateChanged, this, &SettingsDialog::updateLastfmStatus);
        // Errors replace the status text only when no sign-in is in progress, no session exists,
        // and the message is not the session-store problem. A failure during sign-in therefore
        // leaves the waiting message in place.
        connect(scrobbler_, &ScrobbleManager::error, this, [this](const QString &message) {
            // A session that could not be kept or removed is told with the
            // account's state (updateLastfmStatus), not in its place.
            if (!scrobbler_->isSigningIn() && scrobbler_->sessionKey().isEmpty()
                && message != scrobbler_->sessionStoreProblem()) {
                lastfmStatusLabel_->setText(message);
                lastfmStatusLabel_->setStyleSheet(
                    QStringLiteral("color: %1; font-size: 11px;").arg(Theme::Warning));
            }
        });
        // A player that has not scrobbled yet has not read its session key.
        if (!scrobbler_->credentialsLoaded())
            scrobbler_->loadCredentials();
    }
    // Draws the first real status. When credentials are loaded here, their signals redraw it again
    // later.
    updateLastfmStatus();
}

// Without a scrobbler it does nothing. Otherwise it shows a waiting message right after sign-in
// starts; the final state comes later through the scrobbler's signals.
void SettingsDialog::onLastfmAuth()
{
    if (!scrobbler_)
        return;
    // The desktop token flow: the client opens the authorisation page in the
    // browser and picks up the session once the user has allowed access. The
    // plain authorisation address names a callback nothing here answers.
    scrobbler_->startSignIn();
    lastfmStatusLabel_->setText(QStringLiteral("브라우저에서 Last.fm 로그인 후 돌아오세요..."));
    lastfmStatusLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(Theme::Warning));
}

// Without a scrobbler it does nothing. Otherwise the status is redrawn at once, so the logout
// button is disabled straight after the key is cleared.
void SettingsDialog::onLastfmLogout()
{
    if (!scrobbler_)
        return;
    // Forgets the session here and in the SecretStore, where the key lives.
    scrobbler_->clearSessionKey();
    updateLastfmStatus();
}

// Connection means a non-empty session key. Any session-store problem is added on a new line in
// the warning colour, whether or not the account is connected. Example: connected with a store
// problem shows the connected text, then a ⚠ line, all in the warning colour.
void SettingsDialog::updateLastfmStatus()
{
    if (!scrobbler_)
        return;
    const bool connected = !scrobbler_->sessionKey().isEmpty();
    // The account as it is for this run, and, beside it, what could not be
    // kept for the next one.
    const QString problem = scrobbler_->sessionStoreProblem();
    const QString note = problem.isEmpty() ? QString() : QStringLiteral("\n⚠ ") + problem;
    if (connected) {
        lastfmStatusLabel_->setText(QStringLiteral("✅ Last.fm 계정 연결됨") + note);
        lastfmStatusLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700;")
                                              .arg(problem.isEmpty() ? Theme::Accent : Theme::Warning));
        // Once connected, the same button is relabelled to re-authorise; its handler does not
        // change.
        lastfmAuthButton_->setText(QStringLiteral("재인증"));
    } else {
        lastfmStatusLabel_->setText(QStringLiteral("연결되지 않음") + note);
        lastfmStatusLabel_->setStyleSheet(problem.isEmpty()
                                              ? descriptionLabelStyle(11)
                                              : QStringLiteral("color: %1; font-size: 11px;").arg(Theme::Warning));
        lastfmAuthButton_->setText(QStringLiteral("🔗  Last.fm 계정 연결"));
    }
    // Logout is only possible while a session key exists.
    lastfmLogoutButton_->setEnabled(connected);
}

// The newest scrobble goes on top, stamped with the local time as hh:mm. Rows past the cap are
// removed from the bottom.
void SettingsDialog::formatScrobbleEntry(const QString &title, const QString &artist)
{
    recentScrobbleList_->insertItem(0, QStringLiteral("[%1] %2 — %3")
                                           .arg(QTime::currentTime().toString(QStringLiteral("hh:mm")), title, artist));
    // takeItem hands the row back unowned, so it has to be deleted here.
    while (recentScrobbleList_->count() > kMaxRecentScrobbles)
        delete recentScrobbleList_->takeItem(recentScrobbleList_->count() - 1);
}
