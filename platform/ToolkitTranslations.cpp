/*
 * Loads Qt's own Korean catalogue by trying each search folder in order and installing the first
 * translator that loads, parented to the application.
 */
#include "platform/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtDebug>

QLocale ToolkitTranslations::interfaceLocale()
{
    return QLocale(QLocale::Korean, QLocale::SouthKorea);
}

QStringList ToolkitTranslations::searchFolders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool ToolkitTranslations::installKorean()
{
    // -1 means not tried yet, 0 means failed, 1 means installed. Without an application it stays
    // -1, so a later call still tries.
    static int installed = -1;
    if (installed >= 0 || !QCoreApplication::instance())
        return installed == 1;
    auto *translator = new QTranslator(QCoreApplication::instance());
    for (const QString &folder : searchFolders()) {
        if (translator->load(interfaceLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            installed = 1;
            return true;
        }
    }
    // No folder held the catalogue, so the unused translator is freed and the failure is kept for
    // later calls.
    delete translator;
    installed = 0;
    qWarning() << "[App] Qt 한국어 번역 파일을 찾지 못했습니다:" << searchFolders();
    return false;
}
