#include "music/OriginalsWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

OriginalsWidget::OriginalsWidget(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
}

void OriginalsWidget::buildUi()
{
    setStyleSheet(QStringLiteral("background: %1; color: %2;").arg(QStringLiteral("#0e0e0e"),
                                                                     QStringLiteral("#e0e0e0")));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("originalsCatalogHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral(
        "QWidget#originalsCatalogHeader{background:#0D1617;border-bottom:1px solid #203231;}"
        "QLabel{background:transparent;}"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(32, 22, 32, 16);
    headerLayout->setSpacing(13);
    auto *row1 = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *kicker = new QLabel(QStringLiteral("QUENLARK ORIGINALS  ·  CURATED MUSIC"), header);
    kicker->setStyleSheet(QStringLiteral(
        "color:#00D4B4;font-size:10px;font-weight:800;letter-spacing:1.5px;"));
    auto *title = new QLabel(QStringLiteral("당신의 순간에 맞는 음악"), header);
    title->setStyleSheet(QStringLiteral(
        "color:#F1F7F5;font-size:26px;font-weight:750;letter-spacing:-0.4px;"));
    auto *subtitle = new QLabel(
        QStringLiteral("장르와 상황으로 고르고, 선택한 곡만 바로 이어서 들을 수 있습니다."), header);
    subtitle->setStyleSheet(QStringLiteral("color:#8FA39F;font-size:12px;"));
    titles->addWidget(kicker);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row1->addLayout(titles, 1);
    statusLabel_ = new QLabel(header);
    statusLabel_->setObjectName(QStringLiteral("originalsStatus"));
    statusLabel_->setStyleSheet(QStringLiteral(
        "color:#829793;font-size:11px;font-weight:700;padding:5px 9px;background:#132221;"
        "border:1px solid #29423E;border-radius:9px;"));
    row1->addWidget(statusLabel_, 0, Qt::AlignTop);
    headerLayout->addLayout(row1);
    root->addWidget(header);

    auto *listFrame = new QWidget(this);
    listFrame->setObjectName(QStringLiteral("originalsListFrame"));
    listFrame->setAttribute(Qt::WA_StyledBackground, true);
    listFrame->setStyleSheet(QStringLiteral("QWidget#originalsListFrame{background:#0B1011;}"));
    auto *listLayout = new QVBoxLayout(listFrame);
    listLayout->setContentsMargins(24, 12, 24, 0);
    listLayout->setSpacing(7);
    songList_ = new QListWidget(listFrame);
    songList_->setObjectName(QStringLiteral("originalsSongList"));
    songList_->setStyleSheet(QStringLiteral(
        "QListWidget{background:#0F1718;border:1px solid #1F3231;border-radius:10px;outline:none;"
        "padding:2px 0;}QListWidget::item{border:none;}"
        "QListWidget::item:selected{background:rgba(0,212,180,0.08);}"
        "QListWidget::item:hover{background:rgba(255,255,255,0.04);}"
        "QScrollBar:vertical{background:transparent;width:7px;}"
        "QScrollBar::handle:vertical{background:#2A403D;border-radius:3px;min-height:30px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"));
    songList_->setMouseTracking(true);
    songList_->setSelectionMode(QAbstractItemView::SingleSelection);
    songList_->setUniformItemSizes(true);
    listLayout->addWidget(songList_, 1);
    root->addWidget(listFrame, 1);

    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("originalsActionContext"));
    actions->setAttribute(Qt::WA_StyledBackground, true);
    actions->setFixedHeight(72);
    actions->setStyleSheet(QStringLiteral(
        "QWidget#originalsActionContext{background:#101A1A;border-top:1px solid #263B38;}"));
    auto *actionLayout = new QHBoxLayout(actions);
    actionLayout->setContentsMargins(28, 12, 28, 12);
    actionLayout->setSpacing(8);
    actionLayout->addStretch();
    repeatButton_ = makeActionButton(repeatModeText(repeatMode_), false);
    repeatButton_->setObjectName(QStringLiteral("originalsRepeat"));
    actionLayout->addWidget(repeatButton_);
    savedPlaylistBox_ = new QComboBox(actions);
    savedPlaylistBox_->setObjectName(QStringLiteral("originalsSavedPlaylists"));
    savedPlaylistBox_->setMinimumWidth(150);
    savedPlaylistBox_->setFixedHeight(34);
    savedPlaylistBox_->setFocusPolicy(Qt::NoFocus);
    savedPlaylistBox_->addItem(QStringLiteral("내 재생목록"));
    savedPlaylistBox_->setStyleSheet(QStringLiteral(
        "QComboBox{background:#111F1E;color:#B9CDCA;border:1px solid #314C47;border-radius:8px;"
        "padding:0 9px;font-size:11px;}QComboBox:hover{border-color:#00D4B4;}"
        "QComboBox::drop-down{border:none;}"
        "QComboBox QAbstractItemView{background:#12201F;color:#EAF5F2;"
        "selection-background-color:#19564C;border:1px solid #34514C;}"));
    actionLayout->addWidget(savedPlaylistBox_);
    loadSavedButton_ = makeActionButton(QStringLiteral("재생"), false);
    loadSavedButton_->setObjectName(QStringLiteral("originalsLoadSaved"));
    actionLayout->addWidget(loadSavedButton_);
    deleteSavedButton_ = makeActionButton(QStringLiteral("삭제"), false);
    deleteSavedButton_->setObjectName(QStringLiteral("originalsDeleteSaved"));
    actionLayout->addWidget(deleteSavedButton_);
    root->addWidget(actions);

    toastLabel_ = new QLabel(this);
    toastLabel_->setObjectName(QStringLiteral("originalsToast"));
    toastLabel_->setStyleSheet(QStringLiteral(
        "background:#00D4B4;color:#06221E;border-radius:8px;padding:8px 16px;font-size:12px;"
        "font-weight:800;"));
    toastLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    toastLabel_->hide();
    toastTimer_ = new QTimer(this);
    toastTimer_->setSingleShot(true);
    connect(toastTimer_, &QTimer::timeout, toastLabel_, &QLabel::hide);

    connect(repeatButton_, &QPushButton::clicked, this, &OriginalsWidget::onRepeatModeClicked);
    connect(loadSavedButton_, &QPushButton::clicked, this,
            &OriginalsWidget::onLoadSavedPlaylistClicked);
    connect(deleteSavedButton_, &QPushButton::clicked, this,
            &OriginalsWidget::onDeleteSavedPlaylistClicked);
}

QPushButton *OriginalsWidget::makeActionButton(const QString &text, bool primary)
{
    auto *button = new QPushButton(text, this);
    button->setFixedHeight(34);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(primary
        ? QStringLiteral("QPushButton{background:#00C7AA;color:#05231E;border:1px solid #5BE3D1;"
                         "border-radius:8px;padding:0 13px;font-size:11px;font-weight:800;}"
                         "QPushButton:hover{background:#38DDC4;}")
        : QStringLiteral("QPushButton{background:#152725;color:#C7DAD6;border:1px solid #314C47;"
                         "border-radius:8px;padding:0 11px;font-size:11px;font-weight:700;}"
                         "QPushButton:hover{border-color:#00D4B4;color:#EEFFFB;background:#19332F;}"));
    return button;
}

QString OriginalsWidget::repeatModeText(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("🔁 전체 반복");
    case 2:
        return QStringLiteral("🔂 한 곡 반복");
    default:
        return QStringLiteral("🔁 반복 끔");
    }
}

void OriginalsWidget::setNowPlaying(const QString &url)
{
    nowPlayingUrl_ = url;
    populateList();
}

void OriginalsWidget::populateList()
{
    // The list holds catalogue rows; mark the one whose audio address is playing.
    for (int i = 0; i < songList_->count(); ++i) {
        QListWidgetItem *item = songList_->item(i);
        const QString url = item->data(Qt::UserRole).toString();
        item->setData(Qt::UserRole + 6, !nowPlayingUrl_.isEmpty() && url == nowPlayingUrl_);
    }
}

void OriginalsWidget::setRepeatMode(int mode)
{
    repeatMode_ = mode;
    repeatButton_->setText(repeatModeText(mode));
}

void OriginalsWidget::setSavedPlaylists(const QStringList &names)
{
    QSignalBlocker block(savedPlaylistBox_);
    const QString remembered = savedPlaylistBox_->currentText();
    savedPlaylistBox_->clear();
    savedPlaylistBox_->addItem(QStringLiteral("내 재생목록 선택"));
    for (const QString &name : names)
        savedPlaylistBox_->addItem(name, name);
    const int index = savedPlaylistBox_->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    savedPlaylistBox_->setCurrentIndex(index > 0 ? index : 0);
}

void OriginalsWidget::onLoadSavedPlaylistClicked()
{
    if (savedPlaylistBox_->currentIndex() > 0)
        emit loadSavedPlaylistRequested(savedPlaylistBox_->currentText());
    else
        showToast(QStringLiteral("재생목록을 선택해 주세요."));
}

void OriginalsWidget::onDeleteSavedPlaylistClicked()
{
    if (savedPlaylistBox_->currentIndex() > 0)
        emit deleteSavedPlaylistRequested(savedPlaylistBox_->currentText());
    else
        showToast(QStringLiteral("삭제할 재생목록을 선택해 주세요."));
}

void OriginalsWidget::onRepeatModeClicked()
{
    // The page shows the new mode only once the main window confirms it.
    const int next = repeatMode_ >= 0 ? (repeatMode_ + 1) % 3 : 0;
    emit repeatModeRequested(static_cast<PlaybackQueue::RepeatMode>(next));
}

void OriginalsWidget::showToast(const QString &text)
{
    toastLabel_->setText(text);
    toastLabel_->adjustSize();
    toastLabel_->move((width() - toastLabel_->width()) / 2,
                      height() - toastLabel_->height() - 56);
    toastLabel_->show();
    toastLabel_->raise();
    toastTimer_->start(4000);
}
