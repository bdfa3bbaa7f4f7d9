/*
 * Shows and edits the key assignment held by a KeyBindings object as a three-column table (action,
 * current key, default key) and captures a new key from the keyboard. A double click on a row sets
 * capturing_ and captureRow_, takes keyboard focus and shows a prompt in the row. keyPressEvent
 * then cancels, restores the default, or offers a normalised key combination to
 * KeyBindings::setKey, which may refuse it and name the action already using it. Each accepted
 * change ends capture and rebuilds the table from bindings_. Changes made elsewhere arrive through
 * the changed signal and rebuild it too, except during capture. Saving persists through
 * KeyBindings::save and then emits shortcutsChanged.
 */
#include "settings/ShortcutConfigWidget.h"

#include "engine/KeyBindings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// An invalid colour leaves the item the table's own text colour.
QTableWidgetItem *makeItem(const QString &text, Qt::ItemFlags flags, const QColor &colour = QColor())
{
    // The table takes ownership of the item once it is passed to setItem. The flags given here
    // replace the item's default flags outright.
    auto *item = new QTableWidgetItem(text);
    item->setFlags(flags);
    if (colour.isValid())
        item->setForeground(colour);
    return item;
}

} // namespace

ShortcutConfigWidget::ShortcutConfigWidget(KeyBindings *bindings, QWidget *parent)
    : QWidget(parent)
    , bindings_(bindings ? bindings : new KeyBindings(this))
{
    buildUi();
    // The table may change elsewhere too (a reload, a reset).
    connect(bindings_, &KeyBindings::changed, this, [this] {
        // During capture the chosen row shows the "press a key" prompt, and a rebuild would
        // overwrite it. endCapture rebuilds the table anyway once capture is over.
        if (!capturing_)
            refreshTable();
    });
    refreshTable();
}

ShortcutConfigWidget::ShortcutConfigWidget(QWidget *parent)
    : ShortcutConfigWidget(nullptr, parent)
{
}

const QList<ShortcutEntry> &ShortcutConfigWidget::entries() const
{
    // The list is read through bindings_ on each call. Table row n always shows entries().at(n),
    // because refreshTable fills rows in list order. That is how row numbers from clicks are
    // turned into entries.
    return bindings_->entries();
}

QString ShortcutConfigWidget::appliedNote()
{
    return QStringLiteral("바로 적용되며, 저장 버튼을 누르면 다음 실행에도 유지됩니다.");
}

void ShortcutConfigWidget::showStatus(const QString &text)
{
    statusLabel_->setText(text);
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
    // Strong focus lets setFocus in startCapture route key presses to keyPressEvent here rather
    // than to the table.
    setFocusPolicy(Qt::StrongFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    // The title with the save and reset buttons, then the status line that
    // tells how they went: first, so the tool panel shows them whatever its
    // height; the table below takes the rest and scrolls.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("단축키 커스터마이징"), this);
    title->setStyleSheet(QStringLiteral("color:#e0e0e0; font-size:14px; font-weight:700;"));
    header->addWidget(title);
    header->addStretch(1);
    resetButton_ = new QPushButton(QStringLiteral("전체 초기화"), this);
    resetButton_->setObjectName(QStringLiteral("btnReset"));
    // The buttons take no focus, so clicking one does not pull keyboard focus away from the
    // widget.
    resetButton_->setFocusPolicy(Qt::NoFocus);
    connect(resetButton_, &QPushButton::clicked, this, &ShortcutConfigWidget::resetAll);
    header->addWidget(resetButton_);
    saveButton_ = new QPushButton(QStringLiteral("저장"), this);
    saveButton_->setObjectName(QStringLiteral("btnSave"));
    saveButton_->setFocusPolicy(Qt::NoFocus);
    connect(saveButton_, &QPushButton::clicked, this, &ShortcutConfigWidget::saveSettings);
    header->addWidget(saveButton_);
    layout->addLayout(header);
    statusLabel_ = new QLabel(QStringLiteral("변경 사항이 있으면 저장 버튼을 누르세요."), this);
    statusLabel_->setObjectName(QStringLiteral("lblStatus"));
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);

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

    // The table starts with no rows; refreshTable sets the row count from the entry list.
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("shortcutTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("기능"), QStringLiteral("현재 단축키"), QStringLiteral("기본값")});
    // The action name column takes the spare width, and the two key columns fit their text.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without this, a double click would open an in-place text editor. Here it only starts key
    // capture through cellDoubleClicked.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(false);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &ShortcutConfigWidget::onCellDoubleClicked);
    layout->addWidget(table_, 1);
}

void ShortcutConfigWidget::refreshTable()
{
    const QList<ShortcutEntry> &list = entries();
    // The whole table is rebuilt on every call. The row count grows or shrinks to the list size,
    // and setItem replaces each cell, which makes the table delete the old item.
    table_->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const ShortcutEntry &e = list.at(row);
        const Qt::ItemFlags selectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // The label in the page's text colour, which its style sheet gives
        // the table once shown (the palette read while the page is being
        // built, before that, is the light theme's black).
        table_->setItem(row, 0, makeItem(e.label, selectable));
        const QKeySequence active = KeyBindings::activeKey(e);
        QTableWidgetItem *current = nullptr;
        // An empty active key means no key acts for this entry. The cell says so and names the
        // default key with the fixed meaning that key keeps.
        if (active.isEmpty()) {
            // The built-in key keeps its fixed meaning (S stops): the action
            // has no key until the user gives it one.
            const QString builtIn = e.defaultKey.toString(QKeySequence::NativeText);
            const QString meaning = KeyBindings::fixedMeaning(e.defaultKey);
            current = makeItem(QStringLiteral("없음 (%1: %2)").arg(builtIn, meaning), selectable,
                               QColor(136, 136, 136));
            current->setToolTip(QStringLiteral("기본 키 %1은(는) '%2' 기능으로 쓰입니다. "
                                               "더블클릭해 이 기능에 쓸 키를 지정하세요.")
                                    .arg(builtIn, meaning));
        } else {
            current = makeItem(active.toString(QKeySequence::NativeText), selectable,
                               e.key.isEmpty() ? QColor(136, 136, 136) : QColor(0, 200, 180));
        }
        table_->setItem(row, 1, current);
        // Only enabled, not selectable, so the default column never shows the selection highlight.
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
    // A row number outside the list, including -1, is ignored.
    if (row < 0 || row >= entries().size())
        return;
    if (capturing_)
        refreshTable(); // the row left behind shows its key again
    captureRow_ = row;
    capturing_ = true;
    captureLabel_->setText(
        QStringLiteral("⌨  '%1' 단축키 입력 중... (ESC: 취소, Delete: 기본값으로 초기화)")
            .arg(entries().at(row).label));
    // The cell can be missing if the table has not been filled yet; in that case only the capture
    // label changes.
    if (QTableWidgetItem *cell = table_->item(row, 1)) {
        cell->setText(QStringLiteral("키를 누르세요..."));
        cell->setForeground(QColor(255, 208, 0));
    }
    // Focus brings the next key presses to keyPressEvent.
    setFocus();
}

void ShortcutConfigWidget::endCapture()
{
    // captureRow_ is not reset here: each caller sets it to -1 after building its status message.
    capturing_ = false;
    refreshTable();
    captureLabel_->clear();
}

void ShortcutConfigWidget::keyPressEvent(QKeyEvent *event)
{
    if (!capturing_ || captureRow_ < 0) {
        // The base class ignores the event, so outside capture keys go on to the parent widgets.
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        endCapture();
        captureRow_ = -1;
        // A refusal asked for another key: that no longer holds.
        if (statusLabel_->text().startsWith(QStringLiteral("⚠")))
            showStatus(QStringLiteral("단축키 입력을 취소했습니다."));
        event->accept();
        return;
    }
    // Both are copies taken before setKey can change the list, and the label is still needed after
    // endCapture for the message.
    const QString id = entries().at(captureRow_).id;
    const QString label = entries().at(captureRow_).label;
    if (key == Qt::Key_Delete) {
        QString usedFor;
        // An empty sequence asks for the default key. If another action now holds that key, setKey
        // refuses, and capture stays on this row.
        if (!bindings_->setKey(id, QKeySequence(), &usedFor)) {
            // The built-in key has been given to another action meanwhile.
            showStatus(QStringLiteral("⚠ 기본값 '%1' 키는 이미 '%2'에 사용 중입니다. 다른 키를 누르세요.")
                           .arg(entries().at(captureRow_).defaultKey.toString(QKeySequence::NativeText), usedFor));
            event->accept();
            return;
        }
        endCapture();
        showStatus(QStringLiteral("기본값으로 초기화했습니다. ") + appliedNote());
        captureRow_ = -1;
        event->accept();
        return;
    }
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta
        || key == Qt::Key_Alt) {
        event->accept(); // a modifier alone: keep waiting for the real key
        return;
    }

    // The modifiers held and the key pressed make one combination, for example Ctrl held with S.
    // KeyBindings::normalised puts it in the form the bindings compare. keyText is its display
    // form, used in both the refusal and the success message.
    const QKeySequence sequence(KeyBindings::normalised(QKeyCombination(event->modifiers(), Qt::Key(key))));
    const QString keyText = sequence.toString(QKeySequence::NativeText);
    QString usedFor;
    if (!bindings_->setKey(id, sequence, &usedFor)) {
        // Refused: one key doing two things would leave one of them dead.
        // The row keeps waiting for another key.
        showStatus(QStringLiteral("⚠ '%1' 키는 이미 '%2'에 사용 중입니다. 다른 키를 누르세요 (ESC: 취소).")
                       .arg(keyText, usedFor));
        event->accept();
        return;
    }
    // The table is rebuilt before the status is shown, so the row and the message agree.
    endCapture();
    showStatus(QStringLiteral("'%1' 단축키가 '%2'로 변경되었습니다. ").arg(label, keyText) + appliedNote());
    captureRow_ = -1;
    event->accept();
}

void ShortcutConfigWidget::onResetRow()
{
    // This acts on the selected row, not on a capture row, and needs no capture to be running.
    const int row = table_->currentRow();
    if (row < 0 || row >= entries().size())
        return;
    // A copy, because setKey may change the list the reference points into.
    const ShortcutEntry entry = entries().at(row);
    QString usedFor;
    // On refusal the assignment is left unchanged and the table keeps its current text.
    if (!bindings_->setKey(entry.id, QKeySequence(), &usedFor)) {
        showStatus(QStringLiteral("⚠ 기본값 '%1' 키는 이미 '%2'에 사용 중입니다. 먼저 그 단축키를 바꾸세요.")
                       .arg(entry.defaultKey.toString(QKeySequence::NativeText), usedFor));
        return;
    }
    refreshTable();
    showStatus(QStringLiteral("'%1' 단축키를 기본값으로 초기화했습니다. ").arg(entry.label) + appliedNote());
}

void ShortcutConfigWidget::resetAll()
{
    // resetAll has no refusal path here: every row returns to its default, and the table is
    // rebuilt in one pass.
    bindings_->resetAll();
    refreshTable();
    showStatus(QStringLiteral("전체 단축키가 기본값으로 초기화되었습니다. ") + appliedNote());
}

void ShortcutConfigWidget::loadSettings()
{
    // The in-memory table is replaced from the store. No status is shown for this.
    bindings_->load();
    refreshTable();
}

void ShortcutConfigWidget::saveSettings()
{
    // The signal follows the save, so listeners see the stored state.
    bindings_->save();
    showStatus(QStringLiteral("✅ 단축키 저장 완료. 다음 실행에도 그대로 적용됩니다."));
    emit shortcutsChanged();
}
