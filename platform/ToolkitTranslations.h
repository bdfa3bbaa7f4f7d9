#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// Qt's own words in the player's language: the file dialog's labels, the
// standard buttons, message boxes. The interface is Korean whatever the
// system's locale, so the Korean catalogue is loaded always.
class ToolkitTranslations
{
public:
    // Loads Qt's Korean catalogue and installs it on the application (once;
    // later calls report the first result). False when no catalogue is found.
    static bool installKorean();

    // The player's interface language (Korean), for the engines that show
    // words of their own: Qt's catalogue above, the web page's error pages.
    static QLocale interfaceLocale();

    // Where the catalogue is looked for: a "translations" folder beside the
    // program first, then Qt's own translations folder.
    static QStringList searchFolders();
};
