// Play-statistics exports: rows made of the input (NUL between fields, "\x01"
// between rows). The CSV reads back field for field, with the apostrophe in
// front of exactly the fields a spreadsheet would run; the JSON is exact.
#include "FuzzSupport.h"

#include "app/MainWindow.h"
#include "support/CsvRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quenlark::fuzz;
using quenlark::test::parseCsv;

namespace {

// The text a CSV field should read back as: a non-empty text starting with =, +, -, @, tab or
// carriage return gets an apostrophe in front, e.g. "+1.mp3" becomes "'+1.mp3", and any other text
// is unchanged.
QString expectedCsvText(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && formulaStarts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

// The whole file as UTF-8, or an empty string if it cannot be opened, in which case the record
// checks below fail.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Seeds hold one or two rows: a plain one, a file name that starts a formula, a path with
    // quotes and a comma, and a row starting with @ whose count is 0 and whose date is -1.
    const QList<QByteArray> seeds{
        literal("/music/a.flac\0" "3\0" "2024-05-06T07:08:09"),
        literal("/music/=HYPERLINK(\"x\",\"y\").mp3\0" "1\0" "2024-01-01T00:00:00\x01+1.mp3\0" "2\0" "x"),
        literal("/music/say \"hi\", friend.flac\0" "7\0" "2023-12-31T23:59:59"),
        literal("@SUM(1)\0" "0\0" "-1")};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<MainWindow::PlayStatRow> rows;
    // Splitting always yields at least one piece, so even empty input gives one row.
    for (const QByteArray &line : bytesOf(data, size).split('\x01')) {
        // Missing fields read as empty, and a count that is no number becomes 0 through toInt.
        const QList<QByteArray> fields = line.split('\0');
        MainWindow::PlayStatRow row;
        // Each row's key is its index, so no two rows share a key.
        row.key = QString::number(rows.size());
        row.path = QString::fromUtf8(fields.value(0));
        row.count = fields.value(1).toInt();
        // Latin-1 maps each byte to one character, so any bytes make a date text.
        row.lastPlayed = QString::fromLatin1(fields.value(2)); // stored by the player itself
        rows << row;
    }
    // Both files are written to the scratch folder and overwritten on every run.
    const QString csvPath = scratchFolder() + QStringLiteral("/stats.csv");
    const QString jsonPath = scratchFolder() + QStringLiteral("/stats.json");
    check(MainWindow::writePlayStatsCsv(csvPath, rows), "CSV written");
    check(MainWindow::writePlayStatsJson(jsonPath, rows), "JSON written");

    bool ok = false;
    const QList<QStringList> records = parseCsv(readAll(csvPath), &ok);
    // One header record comes first, then one record per row.
    check(ok && records.size() == rows.size() + 1, "CSV records");
    const QJsonDocument json = QJsonDocument::fromJson(readAll(jsonPath).toUtf8());
    check(json.isArray() && json.array().size() == rows.size(), "JSON array");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const MainWindow::PlayStatRow &row = rows.at(i);
        const QString name = QFileInfo(row.path).fileName();
        // The expected date is the first 16 characters with T replaced by a space, e.g.
        // "2024-05-06T07:08:09" becomes "2024-05-06 07:08".
        const QString when = row.lastPlayed.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
        const QStringList record = records.at(i + 1);
        check(record.size() == 4, "four CSV fields");
        // The name, path and date follow the apostrophe rule, while the count must match
        // QString::number exactly.
        check(record.at(0) == expectedCsvText(name) && record.at(1) == expectedCsvText(row.path)
                  && record.at(2) == QString::number(row.count) && record.at(3) == expectedCsvText(when),
              "CSV fields");
        const QJsonObject object = json.array().at(i).toObject();
        // The JSON must hold the same name, path and date with no apostrophe added.
        check(object.value(QStringLiteral("file")).toString() == name
                  && object.value(QStringLiteral("path")).toString() == row.path
                  && object.value(QStringLiteral("count")).toInt() == row.count
                  && object.value(QStringLiteral("last_played")).toString() == when,
              "JSON fields exact");
    }
    return 0;
}
