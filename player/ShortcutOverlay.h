#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QWidget>

// Painted cheat-sheet of the keyboard controls over the video surface. Any key
// or click closes it, and that key or click goes no further.
class ShortcutOverlay : public QWidget
{
    Q_OBJECT

public:
    // One line of the sheet. A header carries its section title in
    // `description` and has no key text. `keys` lists the key combinations the
    // key text names, in the order it names them, so the sheet can be checked
    // against the key handler.
    struct Row
    {
        QString key;
        QString description;
        bool header = false;
        QList<QKeyCombination> keys;
    };

    explicit ShortcutOverlay(QWidget *parent = nullptr);

    void toggle();

    // The two columns of the sheet, top to bottom.
    static QList<Row> leftColumn();
    static QList<Row> rightColumn();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
