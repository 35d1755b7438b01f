/*
 * Tries an installer in a throwaway wine prefix and records the result in a VerifyReport.
 * verifyInstaller() returns early when a precondition fails; otherwise one Verification object
 * does run() and then cleanUp(). run() goes through makePrefix(), install(), checkInstalled(),
 * uninstall() and checkRemoved(): the first sets the paths and environment the others need, and
 * install() takes the drive listing that checkRemoved() compares against. A program that fails
 * ends the run, while the checks collect their findings in the report's two lists. The registry is
 * read from the prefix's system.reg file, so the wine server must have ended before a check.
 */
#include "verify/installverify.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "platform/host.h"
#include "verify/prefixtree.h"
#include "verify/wineregistry.h"
#include "verify/winerun.h"

namespace {

const QString commonPrograms = QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs");
const QString commonProgramsWindows = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");

QString toWindowsSeparators(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A drive_c path ("Program Files/App/x") as Windows names it ("C:\Program Files\App\x").
QString windowsNameOf(const QString &driveCRelative)
{
    return QStringLiteral("C:\\") + toWindowsSeparators(driveCRelative);
}

// One object serves one run: uninstallKey, installDir and the other members start empty and are
// never reset. Call run() once and cleanUp() after it, whatever run() came to.
class Verification {
public:
    Verification(const InstallExpectation &expectation, const VerifyOptions &options, VerifyReport &report)
        : expectation(expectation), options(options), report(report)
    {
    }

    void run(const QString &installerPath);
    void cleanUp();

private:
    void say(const QString &line) const
    {
        if (options.progress)
            options.progress(line);
    }
    bool stopRequested() const { return options.stopRequested && options.stopRequested(); }
    StepResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                          const QProcessEnvironment &environment) const
    {
        return runWatched(program, arguments, timeoutMs, environment, [this] { return stopRequested(); });
    }
    // Waits for the prefix's wine server to end (every program in the prefix has ended).
    StepResult waitForWine(int timeoutMs) const;
    // Sets the report's message for a step that did not end well; false then.
    bool stepSucceeded(const StepResult &result, const QString &what, bool exitCodeCounts = true);

    bool makePrefix();
    bool install(const QString &installerPath);
    void loadRegistry();
    bool findInstallation();
    void checkInstalled();
    bool uninstall();
    void checkRemoved();

    QString unixPathOf(const QString &windowsPath) const;
    QString driveC() const { return prefix + QStringLiteral("/drive_c"); }
    bool keyInAnyView(const QString &key) const;
    QString stringInAnyView(const QString &key, const QString &name) const;

    const InstallExpectation &expectation;
    const VerifyOptions &options;
    VerifyReport &report;

    QString workDir;
    QString prefix;
    // Names the prefix through WINEPREFIX. Each wine program must be started with this or a copy
    // of it, since wine otherwise falls back to a prefix in the home folder.
    QProcessEnvironment environment;
    WineRegistry machine;
    QHash<QString, bool> before;
    QString uninstallKey;   // where the entry was found
    QString installDir;     // on this host
    QString uninstaller;    // on this host
};

// wineserver -w blocks until the server of the prefix named in environment has ended. The server
// writes the registry files on its way out, so system.reg is complete once the wait has finished.
StepResult Verification::waitForWine(int timeoutMs) const
{
    return runProgram(options.wineserverProgram, {QStringLiteral("-w")}, timeoutMs, environment);
}

// Turns the way a program ended into the report's outcome and message. With exitCodeCounts false a
// non-zero exit code passes, which the waits for the wine server use; a crash, a timeout, a stop
// request or a failed start still fails the step. Each caller returns at once on false.
bool Verification::stepSucceeded(const StepResult &result, const QString &what, bool exitCodeCounts)
{
    QString problem;
    switch (result.end) {
    case RunEnd::NotStarted:
        problem = QStringLiteral("%1：无法启动 wine（%2）").arg(what, result.output);
        break;
    case RunEnd::TimedOut:
        problem = QStringLiteral("%1：超时").arg(what);
        break;
    case RunEnd::Stopped:
        problem = QStringLiteral("验证已停止");
        break;
    case RunEnd::Finished:
        if (result.crashed)
            problem = QStringLiteral("%1：程序异常结束").arg(what);
        else if (exitCodeCounts && result.exitCode != 0)
            problem = QStringLiteral("%1：退出码 %2").arg(what).arg(result.exitCode);
        break;
    }
    if (problem.isEmpty())
        return true;
    if (!result.output.isEmpty() && result.end != RunEnd::Stopped)
        problem += QLatin1Char('\n') + result.output;
    // CouldNotRun keeps a run that broke off apart from Failed, which run() gives only after
    // checkRemoved().
    report.outcome = VerifyReport::Outcome::CouldNotRun;
    if (report.message.isEmpty())
        report.message = problem;
    return false;
}

// Makes the work directory with a prefix and a home folder in it, fills environment, then lets a
// first wine command build the prefix. Where it returns false without stepSucceeded(), only the
// message is set and outcome keeps its initial CouldNotRun.
bool Verification::makePrefix()
{
    say(QStringLiteral("正在创建临时 wine 前缀…"));
    QElapsedTimer timer;
    timer.start();
    const QString parent = options.workParent.isEmpty() ? privateTempRoot() : options.workParent;
    QDir().mkpath(parent);
    QTemporaryDir dir(parent + QStringLiteral("/kestrum-verify-XXXXXX"));
    if (!dir.isValid()) {
        report.message = QStringLiteral("无法创建临时 wine 前缀（%1）：%2").arg(parent, dir.errorString());
        return false;
    }
    // QTemporaryDir would delete the directory at the end of this method; from here on cleanUp()
    // has that job.
    dir.setAutoRemove(false);
    workDir = dir.path();
    report.workDir = workDir;
    prefix = workDir + QStringLiteral("/prefix");
    // A home of its own: wine links the user's Desktop and Documents folders (by the XDG
    // settings, or the home folder itself) into a new prefix, and an installer must not reach the
    // real ones.
    const QString home = workDir + QStringLiteral("/home");
    if (!QDir().mkpath(prefix) || !QDir().mkpath(home)) {
        report.message = QStringLiteral("无法创建临时 wine 前缀：%1").arg(prefix);
        return false;
    }

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    environment.insert(QStringLiteral("HOME"), home);
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    // 64-bit, as the compiler's prefix: the wine server runs natively where 32-bit code is
    // emulated. No offers to download wine-mono or wine-gecko.
    environment.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    if (!environment.contains(QStringLiteral("WINEDEBUG")))
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // Without a display: nothing appears on the user's desktop and no X server is needed.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    // Wine makes the prefix on its first run, here the one that chooses its null display
    // driver: without a display wine has no driver at all, and the outer installer cannot make
    // its (hidden) wizard window and ends with exit code 1. The null driver gives every program
    // working windows that are never shown.
    const StepResult boot =
        runProgram(options.wineProgram,
                   {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wine\\Drivers"),
                    QStringLiteral("/v"), QStringLiteral("Graphics"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
                    QStringLiteral("/d"), QStringLiteral("null"), QStringLiteral("/f")},
                   options.bootTimeoutMs, environment);
    if (!stepSucceeded(boot, QStringLiteral("创建 wine 前缀")))
        return false;
    // The reg command can return while the prefix's background programs still run. Waiting here
    // lets install() list a drive that is no longer changing.
    if (!stepSucceeded(waitForWine(options.bootTimeoutMs), QStringLiteral("等待 wine 结束"), false))
        return false;
    // Made on a host that cannot run 32-bit programs, the prefix lacks its 32-bit half, and
    // the (32-bit) installer cannot run.
    if (!QFileInfo::exists(driveC() + QStringLiteral("/windows/syswow64/kernel32.dll"))) {
        report.message = QStringLiteral("新建的 wine 前缀缺少 32 位部分（此电脑不能运行 32 位程序？请先运行 scripts/setup）。");
        return false;
    }
    report.prefixMs = timer.elapsed();
    return true;
}

bool Verification::install(const QString &installerPath)
{
    say(QStringLiteral("正在安装（自动模式）…"));
    QElapsedTimer timer;
    timer.start();
    // Must come before the installer starts: checkRemoved() takes a path that is not in this
    // listing as made since.
    before = listTree(driveC());
    // A copy, so that ORVANE_AUTO_INSTALL reaches the installer and not the uninstaller, which is
    // started with environment.
    QProcessEnvironment installEnvironment = environment;
    installEnvironment.insert(QStringLiteral("ORVANE_AUTO_INSTALL"), QStringLiteral("1"));
    const StepResult run = runProgram(options.wineProgram, {QFileInfo(installerPath).absoluteFilePath()},
                                      options.installTimeoutMs, installEnvironment);
    if (!stepSucceeded(run, QStringLiteral("安装程序")))
        return false;
    // The wait gets what the installer left of its time limit, but at least one minute. With the
    // default 600000 ms, an installer that took 200000 ms leaves 400000; one that took 590000 ms
    // leaves 10000, which is raised to 60000.
    const int left = int(qMax<qint64>(60000, options.installTimeoutMs - timer.elapsed()));
    if (!stepSucceeded(waitForWine(left), QStringLiteral("等待安装结束"), false))
        return false;
    report.installMs = timer.elapsed();
    return true;
}

// Reads system.reg afresh, needed before each check because the installer and the uninstaller
// change it. load() leaves its target untouched on failure, so machine is emptied here; otherwise
// the second check would look at the keys of the first.
void Verification::loadRegistry()
{
    QString error;
    if (!WineRegistry::load(prefix + QStringLiteral("/system.reg"), machine, error))
        machine = WineRegistry();
}

// The key is given without HKLM. A hit in one view is enough, since a 32-bit installer's writes
// may land under Wow6432Node.
bool Verification::keyInAnyView(const QString &key) const
{
    for (const QString &view : wineRegistryViews(key)) {
        if (machine.hasKey(view))
            return true;
    }
    return false;
}

// Returns the value from the first view that has it. stringValue() gives null for a missing value
// and a non-null empty string for an empty one, so an empty value in the first view ends the
// search there. A key's default value is asked for with an empty name.
QString Verification::stringInAnyView(const QString &key, const QString &name) const
{
    for (const QString &view : wineRegistryViews(key)) {
        const QString value = machine.stringValue(view, name);
        if (!value.isNull())
            return value;
    }
    return QString();
}

// Maps a path on drive C: to this host; null for another drive or form, so callers test isEmpty().
// "C:\Program Files\App\" loses its quotes, the drive and the last separator and becomes Program
// Files/App below drive_c. If text such as an option follows the closing quote, the quotes stay on
// and the result is null.
QString Verification::unixPathOf(const QString &windowsPath) const
{
    QString path = windowsPath.trimmed();
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    if (path.size() < 3 || path.at(0).toLower() != QLatin1Char('c') || path.at(1) != QLatin1Char(':') ||
        path.at(2) != QLatin1Char('\\'))
        return QString();
    QString rest = path.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    return rest.isEmpty() ? driveC() : driveC() + QLatin1Char('/') + rest;
}

// Finds the uninstall entry and takes from it uninstallKey, installDir and uninstaller, which the
// rest of the run relies on. On false checkInstalled() stops, as the files cannot be located;
// uninstaller is then still empty, so run() skips the uninstallation.
bool Verification::findInstallation()
{
    const QString key = expectedUninstallKey(expectation);
    const QString name = QStringLiteral("HKLM\\") + key;
    for (const QString &view : wineRegistryViews(key)) {
        if (machine.hasKey(view)) {
            uninstallKey = view;
            break;
        }
    }
    if (uninstallKey.isEmpty()) {
        report.missingAfterInstall << QStringLiteral("卸载信息（注册表项 %1）").arg(name);
        return false;
    }
    const QString location = machine.stringValue(uninstallKey, QStringLiteral("InstallLocation"));
    installDir = unixPathOf(location);
    if (installDir.isEmpty()) {
        report.missingAfterInstall << QStringLiteral("安装位置（%1 中的 InstallLocation：“%2”）").arg(name, location);
        return false;
    }
    QString shown = location.trimmed();
    while (shown.endsWith(QLatin1Char('\\')))
        shown.chop(1);
    report.installDir = shown;
    uninstaller = unixPathOf(machine.stringValue(uninstallKey, QStringLiteral("UninstallString")));
    return true;
}

// Compares the installation with expectation. Once the installation is found, a difference adds a
// line to missingAfterInstall and the checks go on, so one run can show several.
void Verification::checkInstalled()
{
    say(QStringLiteral("正在检查安装结果…"));
    loadRegistry();
    if (!findInstallation())
        return;
    const QString shownKey = QStringLiteral("HKLM\\") + uninstallKey;
    const QString version = machine.stringValue(uninstallKey, QStringLiteral("DisplayVersion"));
    if (version != expectation.version)
        report.missingAfterInstall << QStringLiteral("卸载信息中的版本（%1 的 DisplayVersion 为“%2”，应为“%3”）")
                                          .arg(shownKey, version, expectation.version);
    const QString publisher = machine.stringValue(uninstallKey, QStringLiteral("Publisher"));
    if (publisher != expectation.publisher)
        report.missingAfterInstall << QStringLiteral("卸载信息中的发布者（%1 的 Publisher 为“%2”，应为“%3”）")
                                          .arg(shownKey, publisher, expectation.publisher);
    if (uninstaller.isEmpty() || !QFileInfo(uninstaller).isFile())
        report.missingAfterInstall << QStringLiteral("卸载程序（%1 的 UninstallString：“%2”）")
                                          .arg(shownKey, machine.stringValue(uninstallKey, QStringLiteral("UninstallString")));

    if (!QFileInfo(installDir + QLatin1Char('/') + expectation.mainExe).isFile())
        report.missingAfterInstall << QStringLiteral("主程序 %1").arg(toWindowsSeparators(expectation.mainExe));
    for (const ExpectedFile &file : expectation.files) {
        ++report.checkedFiles;
        const QFileInfo info(installDir + QLatin1Char('/') + file.relativePath);
        const QString shown = toWindowsSeparators(file.relativePath);
        if (!info.isFile()) {
            // A missing main program was already reported above, so it is not named twice. A wrong
            // size is still reported for it below.
            if (file.relativePath.compare(expectation.mainExe, Qt::CaseInsensitive) != 0)
                report.missingAfterInstall << QStringLiteral("文件 %1").arg(shown);
        } else if (info.size() != file.size) {
            report.missingAfterInstall
                << QStringLiteral("文件 %1（大小 %2 字节，应为 %3 字节）").arg(shown).arg(info.size()).arg(file.size);
        }
    }

    for (const QString &shortcut : expectedShortcuts(expectation)) {
        ++report.checkedShortcuts;
        const QString path = driveC() + QLatin1Char('/') + commonPrograms + QLatin1Char('/') +
                             QString(shortcut).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!QFileInfo(path).isFile())
            report.missingAfterInstall << QStringLiteral("快捷方式 %1\\%2").arg(commonProgramsWindows, shortcut);
    }

    for (const ExpectedAssoc &assoc : expectation.assocs) {
        ++report.checkedAssocs;
        const QString classes = QStringLiteral("Software\\Classes\\");
        // The default value of the extension's key names the progId that owns it. The comparison
        // ignores case, as the registry does for key names.
        const QString owner = stringInAnyView(classes + assoc.ext, QString());
        if (owner.compare(assoc.progId, Qt::CaseInsensitive) != 0)
            report.missingAfterInstall << QStringLiteral("注册表值 HKCR\\%1 的默认值（为“%2”，应为“%3”）")
                                              .arg(assoc.ext, owner, assoc.progId);
        if (!keyInAnyView(classes + assoc.progId))
            report.missingAfterInstall << QStringLiteral("注册表项 HKCR\\%1").arg(assoc.progId);
        const QString icon = stringInAnyView(classes + assoc.progId + QStringLiteral("\\DefaultIcon"), QString());
        // With C:\Program Files\App and the iconTarget icons\doc.ico this expects C:\Program
        // Files\App\icons\doc.ico,0; the part after the comma is the icon's index.
        const QString wantedIcon = report.installDir + QLatin1Char('\\') + assoc.iconTarget + QStringLiteral(",0");
        if (icon.compare(wantedIcon, Qt::CaseInsensitive) != 0)
            report.missingAfterInstall << QStringLiteral("注册表值 HKCR\\%1\\DefaultIcon（为“%2”，应为“%3”）")
                                              .arg(assoc.progId, icon, wantedIcon);
        const QString command = stringInAnyView(classes + assoc.progId + QStringLiteral("\\shell\\open\\command"), QString());
        if (command.isEmpty())
            report.missingAfterInstall << QStringLiteral("注册表值 HKCR\\%1\\shell\\open\\command").arg(assoc.progId);
        const QFileInfo iconFile(installDir + QLatin1Char('/') +
                                 QString(assoc.iconTarget).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!iconFile.isFile() || iconFile.size() != assoc.iconSize)
            report.missingAfterInstall << QStringLiteral("关联图标 %1").arg(assoc.iconTarget);
    }
}

// Runs the uninstaller and then restarts the prefix within one time budget measured by timer; each
// later step gets what is left of it, with one minute as the floor. With the default 300000 ms,
// 50000 ms used leaves 250000, and 280000 ms used gives 60000 instead of 20000.
bool Verification::uninstall()
{
    say(QStringLiteral("正在静默卸载…"));
    QElapsedTimer timer;
    timer.start();
    const StepResult run = runProgram(options.wineProgram,
                                      {uninstaller, QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                       QStringLiteral("/NORESTART")},
                                      options.uninstallTimeoutMs, environment);
    if (!stepSucceeded(run, QStringLiteral("卸载程序")))
        return false;
    // The uninstaller hands over to a copy of itself and returns at once; the wine server ends
    // when that copy has.
    int left = int(qMax<qint64>(60000, options.uninstallTimeoutMs - timer.elapsed()));
    if (!stepSucceeded(waitForWine(left), QStringLiteral("等待卸载结束"), false))
        return false;
    // The uninstaller's copy of itself in the temporary folder can only be deleted once it has
    // ended, so it is left for the next start of Windows (PendingFileRenameOperations). A
    // restart of the prefix carries that out, as the user's next restart would.
    left = int(qMax<qint64>(60000, options.uninstallTimeoutMs - timer.elapsed()));
    // The restart's exit code counts, unlike those of the waits around it: without a completed
    // restart the pending deletions would show up as leftovers.
    if (!stepSucceeded(runProgram(options.wineProgram, {QStringLiteral("wineboot"), QStringLiteral("--restart")}, left,
                                  environment),
                       QStringLiteral("重新启动 wine 前缀")))
        return false;
    left = int(qMax<qint64>(60000, options.uninstallTimeoutMs - timer.elapsed()));
    if (!stepSucceeded(waitForWine(left), QStringLiteral("等待 wine 重新启动"), false))
        return false;
    report.uninstallMs = timer.elapsed();
    return true;
}

// Looks for what the uninstallation left in two passes: first the items known by name, then the
// other new paths on drive C:. named and installDir keep the second pass from reporting an item of
// the first again.
void Verification::checkRemoved()
{
    say(QStringLiteral("正在检查卸载结果…"));
    loadRegistry();
    QStringList named; // drive_c paths reported by name
    // installDir is empty when no installation was found; its files can then still come out
    // through the listing below.
    if (!installDir.isEmpty() && QFileInfo::exists(installDir))
        report.leftAfterUninstall << QStringLiteral("应用程序文件夹 %1").arg(report.installDir);
    const QString group = commonPrograms + QLatin1Char('/') + expectation.appName;
    for (const QString &shortcut : expectedShortcuts(expectation)) {
        const QString relative = commonPrograms + QLatin1Char('/') + QString(shortcut).replace(QLatin1Char('\\'), QLatin1Char('/'));
        named << relative;
        if (QFileInfo::exists(driveC() + QLatin1Char('/') + relative))
            report.leftAfterUninstall << QStringLiteral("快捷方式 %1").arg(windowsNameOf(relative));
    }
    named << group;
    if (QFileInfo::exists(driveC() + QLatin1Char('/') + group))
        report.leftAfterUninstall << QStringLiteral("开始菜单文件夹 %1").arg(windowsNameOf(group));

    const QString entry = expectedUninstallKey(expectation);
    // Each view is searched here, not just uninstallKey, so a second entry in the other view is
    // found as well.
    for (const QString &view : wineRegistryViews(entry)) {
        if (machine.hasKey(view))
            report.leftAfterUninstall << QStringLiteral("注册表项 HKLM\\%1").arg(view);
    }
    const QString classes = QStringLiteral("Software\\Classes\\");
    for (const ExpectedAssoc &assoc : expectation.assocs) {
        for (const QString &view : wineRegistryViews(classes + assoc.progId)) {
            if (machine.hasKey(view))
                report.leftAfterUninstall << QStringLiteral("注册表项 HKLM\\%1").arg(view);
        }
        // The extension's key itself may stay (another program may own it by now); its value
        // must not name this program any more.
        for (const QString &view : wineRegistryViews(classes + assoc.ext)) {
            const QString owner = machine.stringValue(view, QString());
            // A missing value gives null, which does not match a progId that has text, so a
            // deleted key or value passes.
            if (owner.compare(assoc.progId, Qt::CaseInsensitive) == 0)
                report.leftAfterUninstall << QStringLiteral("注册表值 HKLM\\%1 的默认值（仍为“%2”）").arg(view, owner);
        }
    }

    // Everything else that is new on drive C: files one by one, folders only when nothing new is
    // left inside them. Wine itself adds nothing there once the prefix is made: the listings of
    // this project's installers before installing and after uninstalling (and the restart that
    // ends the uninstallation) match, so nothing is left out as wine's own.
    const QHash<QString, bool> after = listTree(driveC());
    QStringList fresh;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Paths that were there before are judged by name only: a file whose content the installer
        // changed is not reported.
        if (!before.contains(it.key()) && !named.contains(it.key()))
            fresh << it.key();
    }
    fresh.sort();
    for (int i = 0; i < fresh.size(); ++i) {
        const bool isDir = after.value(fresh[i]);
        if (isDir && i + 1 < fresh.size() && fresh[i + 1].startsWith(fresh[i] + QLatin1Char('/')))
            continue;
        if (!installDir.isEmpty() && driveC() + QLatin1Char('/') + fresh[i] == installDir)
            continue; // named above
        report.leftAfterUninstall << (isDir ? QStringLiteral("文件夹 %1") : QStringLiteral("文件 %1")).arg(windowsNameOf(fresh[i]));
    }
}

// Only a run that gets to checkRemoved() receives Passed or Failed; each earlier return leaves
// CouldNotRun in the report. checkInstalled() does not stop the run, so the uninstallation is
// tried even if files were missing.
void Verification::run(const QString &installerPath)
{
    if (!makePrefix())
        return;
    if (!install(installerPath))
        return;
    checkInstalled();
    // Without an uninstaller (the checks have named it missing) what is left is everything.
    if (!uninstaller.isEmpty() && QFileInfo(uninstaller).isFile() && !uninstall())
        return;
    checkRemoved();
    report.outcome = report.missingAfterInstall.isEmpty() && report.leftAfterUninstall.isEmpty()
                         ? VerifyReport::Outcome::Passed
                         : VerifyReport::Outcome::Failed;
}

// Called after run() however that ended. Programs in the prefix have to end first, because they
// could write new files into the tree while it is being deleted.
void Verification::cleanUp()
{
    if (workDir.isEmpty())
        return;
    say(QStringLiteral("正在删除临时 wine 前缀…"));
    if (!prefix.isEmpty() && QFileInfo::exists(prefix)) {
        // Ends every program still running in the prefix, and the server itself.
        std::unique_ptr<QProcess> process(createHostProcess(nullptr));
        process->setProcessEnvironment(environment);
        process->start(options.wineserverProgram, {QStringLiteral("-k")}, QIODevice::ReadOnly);
        if (process->waitForStarted(10000) && !process->waitForFinished(30000))
            stopHostProcess(*process);
    }
    report.workDirRemoved = removeTreeWithoutFollowingLinks(workDir);
}

} // namespace

QString verificationRefusal()
{
#ifdef Q_OS_WIN
    return QStringLiteral("在 Windows 上不能使用 --verify：它会把安装包装进这台电脑的系统。"
                          "请在通过 wine 运行 Windows 程序的 Linux 主机上验证。");
#else
    return QString();
#endif
}

// Tests first what can be tested without starting wine, so a refusal creates no directory and
// leaves outcome at CouldNotRun with the reason in message.
VerifyReport verifyInstaller(const QString &installerPath, const InstallExpectation &expectation,
                             const VerifyOptions &options)
{
    QElapsedTimer total;
    total.start();
    VerifyReport report;
    const QString refusal = verificationRefusal();
    if (!refusal.isEmpty()) {
        report.message = refusal;
        return report;
    }
    if (!QFileInfo(installerPath).isFile()) {
        report.message = QStringLiteral("找不到安装包：%1").arg(installerPath);
        return report;
    }
    if (!expectation.listingError.isEmpty()) {
        report.message = expectation.listingError;
        return report;
    }
    for (const QString &program : {options.wineProgram, options.wineserverProgram}) {
        if (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isExecutable()) {
            report.message = QStringLiteral("找不到 %1：验证安装包需要 wine（请先运行 scripts/setup）。").arg(program);
            return report;
        }
    }

    Verification verification(expectation, options, report);
    verification.run(installerPath);
    verification.cleanUp();
    // A directory that could not be removed adds a note and leaves outcome alone: a Passed run
    // stays Passed. workDir is empty if none was made, and then there is nothing to report.
    if (!report.workDirRemoved && !report.workDir.isEmpty()) {
        const QString note = QStringLiteral("无法完全删除临时 wine 前缀：%1").arg(report.workDir);
        report.message = report.message.isEmpty() ? note : report.message + QLatin1Char('\n') + note;
    }
    report.totalMs = total.elapsed();
    return report;
}
