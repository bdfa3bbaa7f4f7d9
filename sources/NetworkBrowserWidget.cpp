#include "sources/NetworkBrowserWidget.h"

#include "base/Redaction.h"
#include "base/SettingsStores.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "platform/SecretStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Settings keys shared by saveSettings and loadSettings; the favourites are stored as one string
// list under the first key.
const QString kSmbFavoritesKey = QStringLiteral("network/smb_favorites");
const QString kVr360EnabledKey = QStringLiteral("network/vr360_enabled");
const QString kCastIpKey = QStringLiteral("network/cast_ip");

const QString kHintStyle = QStringLiteral("color:#888; font-size:11px; background:transparent;");
const QString kVrOffStyle = QStringLiteral("color:#666; font-size:11px; background:transparent;");
const QString kVrOnStyle = QStringLiteral("color:#4caf50; font-size:11px; background:transparent;");

// Applied to the whole page in the constructor, so it cascades to every tab's child widgets.
const QString kPageStyle = QStringLiteral(
    "QWidget { background:#111; color:#ddd; }"
    "QGroupBox { border:1px solid #2a2a2a; border-radius:4px; margin-top:10px;  color:#888; font-size:11px; "
    "padding-top:6px; }"
    "QGroupBox::title { subcontrol-origin:margin; left:8px; padding:0 4px; }"
    "QLineEdit { background:#1e1e1e; color:#ddd; border:1px solid #2a2a2a;  border-radius:3px; padding:4px 8px; }"
    "QLineEdit:focus { border-color:#4fc3f7; }"
    "QPushButton { background:#1e1e1e; color:#ccc; border:1px solid #2a2a2a;  border-radius:3px; padding:5px 12px; "
    "font-size:11px; }"
    "QPushButton:hover { background:#2a2a2a; border-color:#4fc3f7; }"
    "QPushButton:pressed { background:#1565c0; }"
    "QListWidget { background:#1a1a1a; color:#ddd; border:1px solid #2a2a2a; border-radius:3px; }"
    "QListWidget::item:selected { background:#1565c0; }"
    "QCheckBox { color:#ddd; spacing:6px; }"
    "QCheckBox::indicator { width:14px; height:14px; border:1px solid #444;  border-radius:3px; background:#1e1e1e; }"
    "QCheckBox::indicator:checked { background:#4fc3f7; border-color:#4fc3f7; }"
    "QComboBox { background:#1e1e1e; color:#ddd; border:1px solid #2a2a2a;  border-radius:3px; padding:4px 8px; }"
    "QTabWidget::pane { border:1px solid #2a2a2a; background:#111; }"
    "QTabBar::tab { background:#0d0d0d; color:#888; padding:5px 14px;  border:1px solid #1a1a1a; "
    "border-bottom:none; font-size:11px; }"
    "QTabBar::tab:selected { background:#111; color:#4fc3f7; border-color:#4fc3f7; }"
    "QTabBar::tab:hover { color:#ccc; }");

// The projection entries and the input format of libavfilter's v360 filter
// each stands for (the output is always a flat view).
struct Projection
{
    const char *text;
    const char *v360Input;
};
// The order here is the combo box index and the index given to v360Filter; entry 0 is what
// on360Toggle always starts with.
const Projection kProjections[] = {
    {"equirectangular (등장방형, 일반 360°)", "e"},
    {"fisheye (어안렌즈)", "fisheye"},
    {"hequirectangular (반구)", "hequirect"},
    {"eac (YouTube 360°)", "eac"},
};
// Upper bound that onProjectionChanged checks before indexing kProjections.
constexpr int kProjectionCount = int(std::size(kProjections));

// Does no bounds check, so callers must pass 0..kProjectionCount-1; for example, index 1 gives
// "v360=input=fisheye:output=flat".
QString v360Filter(int index)
{
    return QStringLiteral("v360=input=%1:output=flat").arg(QLatin1String(kProjections[index].v360Input));
}

// The label is made without a parent; it is owned by whatever widget its layout is installed on.
QLabel *hintLabel(const QString &text, const QString &style)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// localAddress_ starts as the static address lookup; setLocalAddressProvider can replace it.
NetworkBrowserWidget::NetworkBrowserWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
    , settings_(SettingsStores::player())
    , secrets_(new SecretStore(this))
    , localAddress_(&NetworkBrowserWidget::firstLocalIpv4Address)
{
    // The stylesheet is set first, then the widgets are built, and only then are settings loaded,
    // because loadSettings writes into widgets that buildUi creates.
    setStyleSheet(kPageStyle);
    buildUi();
    loadSettings();
}

NetworkBrowserWidget::~NetworkBrowserWidget() = default;

QString NetworkBrowserWidget::smbAddressFromPath(const QString &path)
{
    if (!path.startsWith(QLatin1String("\\\\")))
        return path;
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("smb://") + rest;
}

void NetworkBrowserWidget::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    // Tab order here is the order the user sees.
    tabs->addTab(buildSmbTab(), QStringLiteral("SMB/NAS"));
    tabs->addTab(buildWebDavTab(), QStringLiteral("☁ WebDAV"));
    tabs->addTab(build360Tab(), QStringLiteral("360° VR"));
    tabs->addTab(buildCastTab(), QStringLiteral("캐스팅"));
    outer->addWidget(tabs);
}

QVBoxLayout *NetworkBrowserWidget::groupLayout(QGroupBox *group)
{
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(6);
    return layout;
}

// The path and its buttons on the left, the favourites on the right: side by
// side the tab fits the tool panel at the default window.
QWidget *NetworkBrowserWidget::buildSmbTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(8);

    auto *pathGroup = new QGroupBox(QStringLiteral("네트워크 경로 직접 열기"));
    auto *pathLayout = groupLayout(pathGroup);
    smbPathEdit_ = new QLineEdit;
    smbPathEdit_->setObjectName(QStringLiteral("smbPathEdit"));
    smbPathEdit_->setPlaceholderText(QStringLiteral("\\\\서버이름\\공유폴더\\파일명.mkv"));
    pathLayout->addWidget(smbPathEdit_);
    auto *pathButtons = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("열기"));
    auto *addFavorite = new QPushButton(QStringLiteral("즐겨찾기 추가"));
    pathButtons->addWidget(open);
    pathButtons->addWidget(addFavorite);
    pathButtons->addStretch();
    pathLayout->addLayout(pathButtons);
    left->addWidget(pathGroup);

    smbStatusLabel_ = hintLabel(QString(), kHintStyle);
    smbStatusLabel_->setObjectName(QStringLiteral("smbStatusLabel"));
    // Overrides hintLabel's word wrap so a long address stays on one line instead of growing the
    // low panel.
    smbStatusLabel_->setWordWrap(false);
    left->addWidget(smbStatusLabel_);
    left->addStretch();
    // The path column and the favourites column share the width 3:2.
    columns->addLayout(left, 3);

    auto *favoritesGroup = new QGroupBox(QStringLiteral("즐겨찾기"));
    auto *favoritesLayout = groupLayout(favoritesGroup);
    smbFavoritesList_ = new QListWidget;
    smbFavoritesList_->setObjectName(QStringLiteral("smbFavoritesList"));
    // Keeps the list between 48 and 100 pixels so the tab fits the short panel.
    smbFavoritesList_->setMaximumHeight(100);
    smbFavoritesList_->setMinimumHeight(48);
    smbFavoritesList_->setUniformItemSizes(true);
    favoritesLayout->addWidget(smbFavoritesList_, 1);
    auto *favoriteButtons = new QHBoxLayout;
    auto *remove = new QPushButton(QStringLiteral("즐겨찾기 제거"));
    favoriteButtons->addWidget(remove);
    favoriteButtons->addStretch();
    favoritesLayout->addLayout(favoriteButtons);
    columns->addWidget(favoritesGroup, 2, Qt::AlignTop);
    layout->addLayout(columns);
    // The example last: the fields and buttons come first in a low panel.
    layout->addWidget(hintLabel(QStringLiteral("NAS나 네트워크 공유 폴더의 UNC 경로를 입력하여 미디어를 재생합니다.\n"
                                               "예: \\\\NAS\\Videos\\movie.mkv  또는  "
                                               "smb://192.168.1.100/Videos/movie.mkv"),
                                kHintStyle));
    layout->addStretch();

    connect(open, &QPushButton::clicked, this, &NetworkBrowserWidget::onSmbConnect);
    // Pressing Enter in the field does the same as the open button.
    connect(smbPathEdit_, &QLineEdit::returnPressed, this, &NetworkBrowserWidget::onSmbConnect);
    connect(addFavorite, &QPushButton::clicked, this, &NetworkBrowserWidget::onSmbFavoriteAdd);
    // Double-clicking a favourite converts and emits its text directly, without touching the path
    // field.
    connect(smbFavoritesList_, &QListWidget::itemDoubleClicked, this, &NetworkBrowserWidget::onSmbFavoriteOpen);
    connect(remove, &QPushButton::clicked, this, &NetworkBrowserWidget::removeSmbFavorite);
    return page;
}

QWidget *NetworkBrowserWidget::build360Tab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(hintLabel(QStringLiteral("360도 VR 영상을 구면 투영으로 재생합니다.\n"
                                               "마우스 드래그로 시점을 이동할 수 있습니다."),
                                kHintStyle));

    auto *group = new QGroupBox(QStringLiteral("360° VR 재생 설정"));
    QVBoxLayout *settingsLayout = groupLayout(group);
    vrCheckBox_ = new QCheckBox(QStringLiteral("360° VR 모드 활성화"));
    vrCheckBox_->setObjectName(QStringLiteral("vrCheckBox"));
    // The switch and what it did side by side, in view in the shortest panel.
    vrStatusLabel_ = new QLabel(QStringLiteral("360° VR 비활성"));
    vrStatusLabel_->setObjectName(QStringLiteral("vrStatusLabel"));
    vrStatusLabel_->setStyleSheet(kVrOffStyle);
    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(vrCheckBox_);
    switchRow->addStretch();
    switchRow->addWidget(vrStatusLabel_);
    settingsLayout->addLayout(switchRow);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("투영 방식:"));
    caption->setFixedWidth(70);
    row->addWidget(caption);
    projectionCombo_ = new QComboBox;
    projectionCombo_->setObjectName(QStringLiteral("projectionCombo"));
    for (const Projection &projection : kProjections)
        projectionCombo_->addItem(QString::fromUtf8(projection.text));
    row->addWidget(projectionCombo_, 1);
    settingsLayout->addLayout(row);
    settingsLayout->addWidget(hintLabel(QStringLiteral("팁: 360° 영상 재생 중 마우스 드래그로 시점 이동,\n"
                                                    "스크롤로 줌 인/아웃이 가능합니다."),
                                     QStringLiteral("color:#555; font-size:10px; background:transparent;")));
    layout->addWidget(group);
    layout->addStretch();

    // Connected before loadSettings runs, so restoring a checked box applies the projection on
    // start.
    connect(vrCheckBox_, &QCheckBox::toggled, this, &NetworkBrowserWidget::on360Toggle);
    // Fires every 10 ms only while sendView is waiting for the previous segment to settle.
    viewTimer_ = new QTimer(this);
    viewTimer_->setInterval(10);
    connect(viewTimer_, &QTimer::timeout, this, &NetworkBrowserWidget::sendView);
    // Connected after the combo box is filled, so adding the first item does not call
    // onProjectionChanged.
    connect(projectionCombo_, &QComboBox::currentIndexChanged, this, &NetworkBrowserWidget::onProjectionChanged);
    return page;
}

void NetworkBrowserWidget::onSmbConnect()
{
    const QString path = smbPathEdit_->text().trimmed();
    // A blank or whitespace-only field does nothing.
    if (path.isEmpty())
        return;
    const QString address = smbAddressFromPath(path);
    // The field keeps what was typed (a favourite is added from it); the
    // status shows the address without its password.
    smbStatusLabel_->setText(QStringLiteral("열기 요청: ") + withoutCredentials(address));
    Q_EMIT openFileRequested(address);
    // Saves favourites, the VR state and the cast address; the typed path itself is not persisted.
    saveSettings();
}

void NetworkBrowserWidget::onSmbFavoriteAdd()
{
    const QString path = smbPathEdit_->text().trimmed();
    if (path.isEmpty())
        return;
    // Exact text comparison on the trimmed path, so a duplicate entry is silently ignored.
    for (int i = 0; i < smbFavoritesList_->count(); ++i) {
        if (smbFavoritesList_->item(i)->text() == path)
            return;
    }
    smbFavoritesList_->addItem(path);
    saveSettings();
}

void NetworkBrowserWidget::removeSmbFavorite()
{
    QListWidgetItem *item = smbFavoritesList_->currentItem();
    if (!item)
        return;
    // Deleting a list item also removes it from the list widget.
    delete item;
    saveSettings();
}

void NetworkBrowserWidget::onSmbFavoriteOpen(QListWidgetItem *item)
{
    // Unlike onSmbConnect, this neither updates the status label nor saves.
    if (item)
        Q_EMIT openFileRequested(smbAddressFromPath(item->text()));
}

// The projection is a labelled video filter of its own, so it never disturbs
// the other writers of the picture's filter chain; the status says "active"
// only when libmpv took the filter.
bool NetworkBrowserWidget::applyProjection(int index)
{
    FilterChain *chain = core_->videoFilters();
    // Fails when the engine has no filter chain or rejects the segment; the current view's options
    // are appended to the base filter.
    if (!chain || !chain->setSegment(FilterChain::ProjectionLabel, v360Filter(index) + view_.filterOptions()))
        return false;
    // Set only on success, so a rejected projection leaves sendView sending the previous one.
    activeProjection_ = index;
    redrawPausedPicture();
    return true;
}

bool NetworkBrowserWidget::isSteeringView() const
{
    // core_ is a QPointer, so this turns false once the engine object is gone.
    return core_ && vrCheckBox_->isChecked();
}

void NetworkBrowserWidget::dragView(const QPointF &pixels, const QSize &area)
{
    if (!isSteeringView())
        return;
    // Updates the stored view first, then sends it at once or queues it behind the settling
    // segment.
    view_.drag(pixels, area);
    sendView();
}

void NetworkBrowserWidget::zoomView(double notches)
{
    if (!isSteeringView())
        return;
    view_.zoom(notches);
    sendView();
}

// Each change rebuilds the filter in libmpv (which also shows it on a paused
// picture); one at a time, the latest view each time.
void NetworkBrowserWidget::sendView()
{
    FilterChain *chain = core_ ? core_->videoFilters() : nullptr;
    // Stopping here keeps the timer from spinning after VR is switched off or the engine
    // disappears.
    if (!chain || !isSteeringView()) {
        viewTimer_->stop();
        return;
    }
    // While libmpv still builds the last segment, the timer retries; any number of drags in the
    // meantime collapse into one send of the newest view_.
    if (chain->isSettling(FilterChain::ProjectionLabel)) {
        if (!viewTimer_->isActive())
            viewTimer_->start();
        return;
    }
    viewTimer_->stop();
    chain->setSegmentSoon(FilterChain::ProjectionLabel, v360Filter(activeProjection_) + view_.filterOptions());
    redrawPausedPicture();
}

// libmpv shows a changed filter from the next frame on: a paused picture is
// drawn again through it by a seek to where it stands (asked after the
// change, so libmpv takes it after).
void NetworkBrowserWidget::redrawPausedPicture()
{
    // The callback captures its own QPointer copy of core_, so it does nothing if the engine was
    // destroyed before the answer came.
    core_->propertiesAsync({MpvProperty::Pause, MpvProperty::TimePos}, [core = core_](const QVariantList &values) {
        // Seeks only when paused with a valid position; a playing video already shows the new
        // filter on its next frame.
        if (!core || values.size() < 2 || !values.at(0).toBool() || !values.at(1).isValid())
            return;
        // The position is written with six decimals, so 12.5 becomes "12.500000"; the seek's
        // result is ignored.
        core->commandAsync({QString::fromLatin1(MpvCommand::Seek), QString::number(values.at(1).toDouble(), 'f', 6),
                            QStringLiteral("absolute+exact")},
                           [](bool) {});
    });
}

void NetworkBrowserWidget::showVrStatus(bool active, const QString &text)
{
    vrStatusLabel_->setText(text);
    vrStatusLabel_->setStyleSheet(active ? kVrOnStyle : kVrOffStyle);
}

void NetworkBrowserWidget::on360Toggle(bool on)
{
    // Without an engine the box keeps the user's state and nothing is saved.
    if (!core_)
        return;
    if (on) {
        // Switching on always starts with the common equirectangular input,
        // looking ahead.
        view_.reset();
        if (applyProjection(0)) {
            // Panscan is set to 0 whenever the projection is applied.
            core_->setProperty(QString::fromLatin1(MpvProperty::Panscan), 0.0);
            showVrStatus(true, QStringLiteral("360° VR 활성화 — 마우스로 시점 이동"));
        } else {
            // libmpv refused the filter: the box follows the engine.
            const QSignalBlocker block(vrCheckBox_);
            vrCheckBox_->setChecked(false);
            showVrStatus(false, QStringLiteral("360° VR 적용 실패: 이 영상에는 투영을 적용할 수 없습니다"));
        }
    } else {
        // Removing the segment is skipped if the engine has no filter chain, but the status and
        // redraw still follow.
        if (FilterChain *chain = core_->videoFilters())
            chain->removeSegment(FilterChain::ProjectionLabel);
        redrawPausedPicture();
        showVrStatus(false, QStringLiteral("360° VR 비활성"));
    }
    // Also runs after a refused projection, so the unchecked state is what gets stored.
    saveSettings();
}

void NetworkBrowserWidget::onProjectionChanged(int index)
{
    // Ignores changes while VR is off or when the index is out of range, including -1 from an
    // emptied combo box.
    if (!core_ || !vrCheckBox_->isChecked() || index < 0 || index >= kProjectionCount)
        return;
    if (!applyProjection(index))
        showVrStatus(true, QStringLiteral("투영 방식을 적용할 수 없어 이전 방식을 유지합니다"));
}

void NetworkBrowserWidget::saveSettings()
{
    QStringList favorites;
    // Favourites are saved in list order, which is the order loadSettings restores.
    for (int i = 0; i < smbFavoritesList_->count(); ++i)
        favorites << smbFavoritesList_->item(i)->text();
    settings_.setValue(kSmbFavoritesKey, favorites);
    settings_.setValue(kVr360EnabledKey, vrCheckBox_->isChecked());
    settings_.setValue(kCastIpKey, castIpEdit_->text());
}

void NetworkBrowserWidget::loadSettings()
{
    // Clearing first keeps repeated loads from duplicating favourites.
    smbFavoritesList_->clear();
    for (const QString &path : settings_.value(kSmbFavoritesKey).toStringList())
        smbFavoritesList_->addItem(path);
    // Must come before the checkbox: a restored check fires on360Toggle, whose saveSettings writes
    // the cast field, so a field still empty at that point would overwrite the stored address.
    castIpEdit_->setText(settings_.value(kCastIpKey).toString());
    // Missing settings default to off; setChecked emits toggled only when the state actually
    // changes.
    vrCheckBox_->setChecked(settings_.value(kVr360EnabledKey, false).toBool());
}
