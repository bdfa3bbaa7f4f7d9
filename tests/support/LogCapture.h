#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quenlark::test {

// Collects every qDebug/qInfo/qWarning/qCritical line while it exists (and
// still prints them). Not thread-safe beyond Qt's own handler locking; meant
// for GUI-thread code under test.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // Lines that contain the text.
    QStringList matching(const QString &text) const;
    int count(const QString &text) const { return int(matching(text).size()); }
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler previous_ = nullptr;
};

} // namespace quenlark::test
