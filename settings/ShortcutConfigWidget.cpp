#include "settings/ShortcutConfigWidget.h"

#include "engine/SettingsStores.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kGroup = QStringLiteral("shortcuts");

bool isUsable(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return false;
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown)
            return false;
    }
    return true;
}

// Keys are written in the portable form; a value in the native form (as older
// builds or a hand edit may leave) is still understood.
QKeySequence parseStoredKey(const QString &text)
{
    const QKeySequence portable = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (isUsable(portable))
        return portable;
    return QKeySequence::fromString(text, QKeySequence::NativeText);
}

QTableWidgetItem *makeItem(const QString &text, Qt::ItemFlags flags, const QColor &colour)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(flags);
    item->setForeground(colour);
    return item;
}

} // namespace

QList<ShortcutEntry> ShortcutConfigWidget::defaultEntries()
{
    auto entry = [](const char *id, const QString &label, const QKeySequence &key) {
        return ShortcutEntry{QString::fromLatin1(id), label, key, QKeySequence()};
    };
    return {
        entry("play_pause", QStringLiteral("재생 / 일시정지"), QKeySequence(Qt::Key_Space)),
        entry("seek_back5", QStringLiteral("5초 뒤로"), QKeySequence(Qt::Key_Left)),
        entry("seek_fwd5", QStringLiteral("5초 앞으로"), QKeySequence(Qt::Key_Right)),
        entry("seek_back60", QStringLiteral("60초 뒤로"), QKeySequence(Qt::SHIFT | Qt::Key_Left)),
        entry("seek_fwd60", QStringLiteral("60초 앞으로"), QKeySequence(Qt::SHIFT | Qt::Key_Right)),
        entry("vol_up", QStringLiteral("볼륨 +5"), QKeySequence(Qt::Key_Up)),
        entry("vol_down", QStringLiteral("볼륨 -5"), QKeySequence(Qt::Key_Down)),
        entry("fullscreen", QStringLiteral("전체화면 토글"), QKeySequence(Qt::Key_F)),
        entry("mute", QStringLiteral("음소거"), QKeySequence(Qt::Key_M)),
        entry("pro_panel", QStringLiteral("전문 기능 패널"), QKeySequence(Qt::Key_P)),
        entry("screenshot", QStringLiteral("스크린샷"), QKeySequence(Qt::Key_S)),
        entry("open_file", QStringLiteral("파일 열기"), QKeySequence(Qt::CTRL | Qt::Key_O)),
        entry("open_url", QStringLiteral("URL 열기"), QKeySequence(Qt::CTRL | Qt::Key_U)),
        entry("settings", QStringLiteral("설정"), QKeySequence(Qt::Key_F5)),
        entry("shortcut_help", QStringLiteral("단축키 도움말"), QKeySequence(Qt::Key_Question)),
        entry("playlist_prev", QStringLiteral("이전 곡"), QKeySequence(Qt::Key_PageUp)),
        entry("playlist_next", QStringLiteral("다음 곡"), QKeySequence(Qt::Key_PageDown)),
        entry("speed_up", QStringLiteral("재생 속도 +0.1x"), QKeySequence(Qt::Key_BracketRight)),
        entry("speed_down", QStringLiteral("재생 속도 -0.1x"), QKeySequence(Qt::Key_BracketLeft)),
        entry("screen_record", QStringLiteral("화면 녹화 시작/중지"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)),
    };
}

ShortcutConfigWidget::ShortcutConfigWidget(QWidget *parent)
    : QWidget(parent)
    , entries_(defaultEntries())
{
    buildUi();
    loadSettings();
}

void ShortcutConfigWidget::buildUi()
{
    setStyleSheet(QStringLiteral(
        "QWidget { background: #141414; color: #e0e0e0; font-size: 12px; }"
        "QTableWidget { background: #1a1a1a; gridline-color: #2a2a2a; border: 1px solid #2a2a2a; "
        "border-radius: 4px; selection-background-color: #00c8b4; selection-color: #000; }"
        "QTableWidget::item { padding: 6px 10px; border-bottom: 1px solid #222; }"
        "QTableWidget::item:selected { background: #00c8b4; color: #000; }"
        "QHeaderView::section { background: #1e1e1e; color: #888; padding: 6px 10px; border: none; "
        "border-bottom: 1px solid #333; font-size: 11px; }"
        "QPushButton#btnSave { background: #00c8b4; color: #000; border: none; border-radius: 4px; "
        "padding: 7px 20px; font-weight: 700; font-size: 12px; }"
        "QPushButton#btnSave:hover { background: #00e5cc; }"
        "QPushButton#btnReset { background: #2a2a2a; color: #aaa; border: 1px solid #444; "
        "border-radius: 4px; padding: 7px 16px; font-size: 12px; }"
        "QPushButton#btnReset:hover { background: #333; color: #fff; }"
        "QLabel#lblCapture { color: #00c8b4; font-size: 11px; }"
        "QLabel#lblStatus { color: #666; font-size: 11px; }"));
    setFocusPolicy(Qt::StrongFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    auto *title = new QLabel(QStringLiteral("단축키 커스터마이징"), this);
    title->setStyleSheet(QStringLiteral("color:#e0e0e0; font-size:14px; font-weight:700;"));
    layout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("항목을 더블클릭하면 새 단축키를 입력할 수 있습니다. "
                                           "기본값으로 되돌리려면 Delete 키를 누르세요."),
                            this);
    hint->setStyleSheet(QStringLiteral("color:#666; font-size:11px;"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    captureLabel_ = new QLabel(this);
    captureLabel_->setObjectName(QStringLiteral("lblCapture"));
    captureLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(captureLabel_);

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("shortcutTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("기능"), QStringLiteral("현재 단축키"), QStringLiteral("기본값")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(false);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &ShortcutConfigWidget::onCellDoubleClicked);
    layout->addWidget(table_, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    statusLabel_ = new QLabel(QStringLiteral("변경 사항이 있으면 저장 버튼을 누르세요."), this);
    statusLabel_->setObjectName(QStringLiteral("lblStatus"));
    bottom->addWidget(statusLabel_, 1);
    resetButton_ = new QPushButton(QStringLiteral("전체 초기화"), this);
    resetButton_->setObjectName(QStringLiteral("btnReset"));
    resetButton_->setFocusPolicy(Qt::NoFocus);
    connect(resetButton_, &QPushButton::clicked, this, &ShortcutConfigWidget::resetAll);
    bottom->addWidget(resetButton_);
    saveButton_ = new QPushButton(QStringLiteral("저장"), this);
    saveButton_->setObjectName(QStringLiteral("btnSave"));
    saveButton_->setFocusPolicy(Qt::NoFocus);
    connect(saveButton_, &QPushButton::clicked, this, &ShortcutConfigWidget::saveSettings);
    bottom->addWidget(saveButton_);
    layout->addLayout(bottom);
}

void ShortcutConfigWidget::refreshTable()
{
    table_->setRowCount(int(entries_.size()));
    for (int row = 0; row < entries_.size(); ++row) {
        const ShortcutEntry &e = entries_.at(row);
        const Qt::ItemFlags selectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        table_->setItem(row, 0, makeItem(e.label, selectable, palette().color(QPalette::Text)));
        table_->setItem(row, 1,
                        makeItem(e.effectiveKey().toString(QKeySequence::NativeText), selectable,
                                 e.key.isEmpty() ? QColor(136, 136, 136) : QColor(0, 200, 180)));
        table_->setItem(row, 2, makeItem(e.defaultKey.toString(QKeySequence::NativeText),
                                         Qt::ItemIsEnabled, QColor(68, 68, 68)));
    }
}

void ShortcutConfigWidget::onCellDoubleClicked(int row, int /*col*/)
{
    startCapture(row);
}

void ShortcutConfigWidget::startCapture(int row)
{
    if (row < 0 || row >= entries_.size())
        return;
    if (capturing_)
        refreshTable(); // the row left behind shows its key again
    captureRow_ = row;
    capturing_ = true;
    captureLabel_->setText(
        QStringLiteral("⌨  '%1' 단축키 입력 중... (ESC: 취소, Delete: 기본값으로 초기화)")
            .arg(entries_.at(row).label));
    if (QTableWidgetItem *cell = table_->item(row, 1)) {
        cell->setText(QStringLiteral("키를 누르세요..."));
        cell->setForeground(QColor(255, 208, 0));
    }
    setFocus();
}

void ShortcutConfigWidget::endCapture()
{
    capturing_ = false;
    refreshTable();
    captureLabel_->clear();
}

void ShortcutConfigWidget::keyPressEvent(QKeyEvent *event)
{
    if (!capturing_ || captureRow_ < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        endCapture();
        captureRow_ = -1;
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        entries_[captureRow_].key = QKeySequence();
        endCapture();
        statusLabel_->setText(QStringLiteral("기본값으로 초기화했습니다. 저장 버튼을 눌러 적용하세요."));
        captureRow_ = -1;
        event->accept();
        return;
    }
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta
        || key == Qt::Key_Alt) {
        event->accept(); // a modifier alone: keep waiting for the real key
        return;
    }

    const QKeySequence sequence(QKeyCombination(event->modifiers(), Qt::Key(key)));
    const int row = captureRow_;
    entries_[row].key = sequence;
    endCapture();
    const QString keyText = sequence.toString(QKeySequence::NativeText);
    QString status = QStringLiteral("'%1' 단축키가 '%2'로 변경되었습니다. 저장 버튼을 눌러 적용하세요.")
                         .arg(entries_.at(row).label, keyText);
    // The binding goes ahead, but the user should know the key now does two things.
    for (int i = 0; i < entries_.size(); ++i) {
        if (i != row && entries_.at(i).effectiveKey() == sequence) {
            status += QLatin1Char('\n')
                + QStringLiteral("⚠ '%1' 키는 이미 '%2'에 사용 중입니다.").arg(keyText, entries_.at(i).label);
            break;
        }
    }
    statusLabel_->setText(status);
    captureRow_ = -1;
    event->accept();
}

void ShortcutConfigWidget::onResetRow()
{
    const int row = table_->currentRow();
    if (row < 0 || row >= entries_.size())
        return;
    entries_[row].key = QKeySequence();
    refreshTable();
    statusLabel_->setText(
        QStringLiteral("'%1' 단축키를 기본값으로 초기화했습니다. 저장 버튼을 눌러 적용하세요.")
            .arg(entries_.at(row).label));
}

void ShortcutConfigWidget::resetAll()
{
    for (ShortcutEntry &e : entries_)
        e.key = QKeySequence();
    refreshTable();
    statusLabel_->setText(
        QStringLiteral("전체 단축키가 기본값으로 초기화되었습니다. 저장 버튼을 눌러 적용하세요."));
}

void ShortcutConfigWidget::loadSettings()
{
    QSettings store = SettingsStores::account();
    store.beginGroup(kGroup);
    for (ShortcutEntry &e : entries_) {
        const QString text = store.value(e.id, QString()).toString();
        e.key = text.isEmpty() ? QKeySequence() : parseStoredKey(text);
    }
    store.endGroup();
    refreshTable();
}

void ShortcutConfigWidget::saveSettings()
{
    QSettings store = SettingsStores::account();
    store.beginGroup(kGroup);
    for (const ShortcutEntry &e : entries_) {
        if (e.key.isEmpty())
            store.remove(e.id);
        else
            store.setValue(e.id, e.key.toString(QKeySequence::PortableText));
    }
    store.endGroup();
    store.sync();
    statusLabel_->setText(QStringLiteral("✅ 단축키 저장 완료. 다음 실행부터 적용됩니다."));
    emit shortcutsChanged();
}
