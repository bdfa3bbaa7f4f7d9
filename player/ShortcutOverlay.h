#pragma once

#include "engine/KeyBindings.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// Painted cheat-sheet of the keyboard controls over the video surface. Any key
// or click closes it, and that key or click goes no further. Its lines come
// from the player's key table, so it shows the keys as they are bound now.
class ShortcutOverlay : public QWidget
{
    Q_OBJECT

public:
    using Row = KeyBindings::SheetRow;

    explicit ShortcutOverlay(QWidget *parent = nullptr);

    // The table the sheet shows; without one, the built-in keys.
    void setKeyBindings(const KeyBindings *bindings);

    void toggle();

    // The sheet's columns (0 left, 1 right), top to bottom, as painted now.
    QList<Row> column(int index) const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<const KeyBindings> bindings_;
};
