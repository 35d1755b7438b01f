/*
 * Gives the application its names, icon, font and Qt translation. applyApplicationIdentity sets
 * the names through applyApplicationNames, then the icon, and a font only if chooseApplicationFont
 * finds one. main installs the translation afterwards, trying the directories in the order
 * qtTranslationDirs lists them.
 */
#include "app/startup.h"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "buildconstants.h"

std::optional<QFont> chooseApplicationFont(const FontMatcher &exactMatch)
{
    QFont uiFont(QStringLiteral("Microsoft YaHei UI"), 9);
    if (exactMatch(uiFont))
        return uiFont;
    // The older family without the UI variant still renders the interface well; its default
    // size is only probed, the font used is 9 pt like the preferred one.
    const QFont plain(QStringLiteral("Microsoft YaHei"));
    if (exactMatch(plain))
        return QFont(QStringLiteral("Microsoft YaHei"), 9);
    return std::nullopt;
}

bool systemHasExactFont(const QFont &font)
{
    // QFontInfo describes the font really used, so a substituted family gives false.
    return QFontInfo(font).exactMatch();
}

void applyApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Velora安装包制作助手"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationVersion(versionText());
}

void applyApplicationIdentity(QApplication &app, const FontMatcher &exactMatch)
{
    applyApplicationNames();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    if (const auto font = chooseApplicationFont(exactMatch))
        app.setFont(*font);
}

bool installQtChineseTranslation(QApplication &app, const QStringList &dirs)
{
    // installTranslator takes no ownership; app as parent keeps the translator alive until the
    // application ends.
    auto *translator = new QTranslator(&app);
    for (const QString &dir : dirs) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), dir))
            return QApplication::installTranslator(translator);
    }
    // No directory had the file, so the unused translator goes now instead of staying with app.
    delete translator;
    return false;
}

QStringList qtTranslationDirs()
{
    return {QApplication::applicationDirPath() + QStringLiteral("/translations"),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
}
