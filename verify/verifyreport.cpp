// The verification's report as the command line prints it.
#include "verify/installverify.h"

// Builds the lines in order: verdict, installation folder, the two lists of findings, a remaining
// message and the times. Parts without content are left out.
QStringList verifyReportLines(const VerifyReport &report)
{
    QStringList lines;
    switch (report.outcome) {
    case VerifyReport::Outcome::Passed:
        lines << QStringLiteral("验证通过：安装后 %1 个文件、%2 个快捷方式、卸载信息和 %3 个文件关联都在，卸载后都已清除。")
                     .arg(report.checkedFiles)
                     .arg(report.checkedShortcuts)
                     .arg(report.checkedAssocs);
        break;
    case VerifyReport::Outcome::Failed:
        lines << QStringLiteral("验证未通过。");
        break;
    case VerifyReport::Outcome::CouldNotRun: {
        // A program's own words follow the reason on lines of their own.
        const QStringList message = report.message.split(QLatin1Char('\n'));
        // split() gives at least one element even for an empty message, so first() has something
        // to return.
        lines << QStringLiteral("无法完成验证：%1").arg(message.first());
        for (int i = 1; i < message.size(); ++i)
            lines << QStringLiteral("  ") + message[i];
        break;
    }
    }
    if (!report.installDir.isEmpty())
        lines << QStringLiteral("安装位置：%1").arg(report.installDir);
    const int shown = 20;
    // Prints at most shown items under a title, and nothing for an empty list. With 25 items, 20
    // are listed and the last line counts the other 5.
    auto addItems = [&](const QString &title, const QStringList &items) {
        if (items.isEmpty())
            return;
        lines << title;
        for (int i = 0; i < items.size() && i < shown; ++i)
            lines << QStringLiteral("  - ") + items[i];
        if (items.size() > shown)
            lines << QStringLiteral("  ……另有 %1 项").arg(items.size() - shown);
    };
    addItems(QStringLiteral("安装后缺少："), report.missingAfterInstall);
    addItems(QStringLiteral("卸载后残留："), report.leftAfterUninstall);
    // CouldNotRun has printed its message above. With the other outcomes a message is the note
    // about a temporary directory that could not be removed.
    if (report.outcome != VerifyReport::Outcome::CouldNotRun && !report.message.isEmpty())
        lines << report.message;
    // A step that did not finish holds -1 and shows as a dash; 12345 ms shows as 12.3.
    auto seconds = [](qint64 ms) { return ms < 0 ? QStringLiteral("—") : QString::number(ms / 1000.0, 'f', 1); };
    if (report.prefixMs >= 0)
        lines << QStringLiteral("用时（秒）：准备前缀 %1，安装 %2，卸载 %3，共 %4")
                     .arg(seconds(report.prefixMs), seconds(report.installMs), seconds(report.uninstallMs),
                          seconds(report.totalMs));
    return lines;
}
