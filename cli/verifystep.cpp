/*
 * Runs the installer check for --verify, prints its report and reduces the result to one value for
 * the caller to turn into an exit status.
 */
#include "cli/verifystep.h"

#include <QDir>

VerifyStepResult verifyBuiltInstaller(const QString &installerPath, const BuildRequest &request,
                                      const ConsoleOutput &console, const std::function<bool()> &stop)
{
    console.out(QStringLiteral("验证：在临时 wine 前缀中安装、检查并卸载 %1").arg(QDir::toNativeSeparators(installerPath)));
    VerifyOptions options;
    options.progress = console.out;
    options.stopRequested = stop;
    const VerifyReport report = verifyInstaller(installerPath, expectationFor(request), options);
    for (const QString &line : verifyReportLines(report))
        console.out(line);
    // Asked before the outcome is looked at, so a check cut short is not reported as a failure. A
    // stop that arrives late overrides even a passed report.
    if (stop())
        return VerifyStepResult::Stopped;
    switch (report.outcome) {
    case VerifyReport::Outcome::Passed:
        return VerifyStepResult::Passed;
    case VerifyReport::Outcome::Failed:
        console.err(QStringLiteral("验证失败：安装后缺少 %1 项，卸载后残留 %2 项（见上方报告）。")
                        .arg(report.missingAfterInstall.size())
                        .arg(report.leftAfterUninstall.size()));
        return VerifyStepResult::Failed;
    // Leaves the switch for the message below, which carries the report's own reason instead of
    // counts.
    case VerifyReport::Outcome::CouldNotRun:
        break;
    }
    console.err(QStringLiteral("验证未能完成：%1").arg(report.message));
    return VerifyStepResult::CouldNotRun;
}
