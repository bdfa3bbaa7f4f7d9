/*
 * Stages a write in a hidden temporary file in the target's folder and moves it into place only on
 * commit. create() makes a new empty file, path_ holds it until a commit renames it or discard()
 * removes it, and the destructor discards, so an uncommitted file does not outlive the object.
 * commit() replaces an existing target, commitIfAbsent() refuses one, and commitUnderFreeName()
 * tries numbered names in turn; each failure leaves its reason in error_.
 */
#include "engine/StagedOutput.h"

#include "engine/OutputFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace {

// Room for the mark and the suffix within the 255 bytes a file name may have.
constexpr qsizetype kMaxBaseChars = 100;

} // namespace

// Made absolute at once, so a later change of working directory does not move the target.
StagedOutput::StagedOutput(const QString &target)
    : target_(QFileInfo(target).absoluteFilePath())
{
}

StagedOutput::~StagedOutput()
{
    discard();
}

void StagedOutput::setError(const QString &systemText)
{
    const QString words = OutputFiles::reasonInWords(systemText);
    error_ = words.isEmpty() ? systemText : words;
}

bool StagedOutput::create()
{
    // A second create() first removes the earlier temporary file, so at most one is held.
    discard();
    const QFileInfo info(target_);
    const QDir folder = info.absoluteDir();
    const QString base = info.completeBaseName().left(kMaxBaseChars);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The mark is a random 32-bit number as eight zero-padded hex digits (31 gives
        // "0000001f"); a name already taken is retried with a new mark, up to 16 times.
        const QString name = QStringLiteral(".%1.part-%2%3")
                                 .arg(base)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                 .arg(suffix);
        QFile file(folder.filePath(name));
        // Made here and now, never an existing file or a link someone put
        // there; with the permissions a new file of the user's gets.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            path_ = file.fileName();
            return true;
        }
        // The open failed with no file there, so a new mark would fail too.
        if (!file.exists()) {
            setError(folder.exists() ? file.errorString() : QStringLiteral("No such file or directory"));
            return false;
        }
    }
    setError(QStringLiteral("File exists"));
    return false;
}

bool StagedOutput::commit()
{
    if (path_.isEmpty())
        return false;
    // A file that is replaced keeps who may read it.
    if (QFileInfo::exists(target_))
        QFile::setPermissions(path_, QFile::permissions(target_));
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(path_).toStdString()),
                            std::filesystem::path(QFile::encodeName(target_).toStdString()), error);
    if (error) {
        setError(QString::fromLocal8Bit(error.message().c_str()));
        return false;
    }
    // Cleared so the destructor does not remove what is now the target.
    path_.clear();
    return true;
}

bool StagedOutput::commitIfAbsent()
{
    if (path_.isEmpty())
        return false;
    QFile file(path_);
    if (!file.rename(target_)) {
        setError(QFileInfo::exists(target_) ? QStringLiteral("File exists") : file.errorString());
        return false;
    }
    path_.clear();
    return true;
}

bool StagedOutput::commitUnderFreeName()
{
    const QString wanted = target_;
    for (int n = 0; n < 1000; ++n) {
        target_ = OutputFiles::numberedName(wanted, n);
        // A dangling link does not count as existing, so it is checked apart.
        if (QFileInfo::exists(target_) || QFileInfo(target_).isSymLink())
            continue;
        if (commitIfAbsent())
            return true;
        // Otherwise a file took the name after the check, and the next number is tried.
        if (!QFileInfo::exists(target_)) // failed for another reason than the name
            return false;
    }
    // Put back so target() gives the wanted name after a failure.
    target_ = wanted;
    setError(QStringLiteral("File exists"));
    return false;
}

void StagedOutput::discard()
{
    if (path_.isEmpty())
        return;
    QFile::remove(path_);
    path_.clear();
}
