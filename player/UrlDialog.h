#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Small modal dialog for typing or pasting a stream or web-video address. When
// the clipboard already holds a stream address it is offered pre-filled and
// selected, so typing replaces it. The text is not validated here.
class UrlDialog : public QDialog
{
public:
    explicit UrlDialog(QWidget *parent = nullptr);

    // The address as typed, not trimmed.
    QString url() const;

private:
    QLineEdit *urlEdit_ = nullptr;
    QPushButton *okButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};
