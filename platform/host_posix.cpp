// The host layer for Linux and other non-Windows hosts: Windows programs run through wine, and
// paths handed to them are written in wine's drive form.
#include "platform/host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QTextCodec>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Wine maps the root of the Unix file system to drive Z:.
QString wineDrivePath(const QString &absolutePath)
{
    return QStringLiteral("Z:") + QString(absolutePath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool startsLikeUnixAbsolutePath(const QString &text)
{
    return text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1String("//"));
}

bool isWindowsProgram(const QString &program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == "MZ";
}

// A directory we may keep work files in: a real directory (not a link), owned by us, that no
// one else can enter.
bool isPrivateDirectory(const QByteArray &path)
{
    struct stat info;
    if (lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 0077) == 0;
}

bool isSharedDirectory(const QByteArray &path)
{
    struct stat info;
    if (stat(path.constData(), &info) != 0)
        return false;
    return info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Wine's own diagnostics would mix into the program's output (the compiler's log is scanned for
// "Error" lines), so they are off unless the user asked for them.
QProcessEnvironment wineEnvironment(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    if (!environment.contains(QStringLiteral("WINEDEBUG")))
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    return environment;
}

} // namespace

QString compilerPath(const QString &path)
{
    if (startsLikeUnixAbsolutePath(path))
        return wineDrivePath(path);
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

ProgramLaunch hostLaunch(const QString &program, const QStringList &arguments)
{
    if (!isWindowsProgram(program))
        return {program, arguments, false};

    ProgramLaunch launch{QStringLiteral("wine"), {}, true};
    launch.arguments << QFileInfo(program).absoluteFilePath();
    for (const QString &argument : arguments)
        launch.arguments << (startsLikeUnixAbsolutePath(argument) ? wineDrivePath(argument) : argument);
    return launch;
}

QString privateTempRoot()
{
    const QString temp = QDir::tempPath();
    const QByteArray tempBytes = QFile::encodeName(temp);
    if (!isSharedDirectory(tempBytes))
        return temp;

    // A fixed per-user name, so the work directories keep their fixed names across runs. If that
    // name is taken by something that is not our private directory, use a fresh one instead.
    const QString mine = temp + QStringLiteral("/kestrum-%1").arg(geteuid());
    const QByteArray mineBytes = QFile::encodeName(mine);
    mkdir(mineBytes.constData(), 0700);
    if (isPrivateDirectory(mineBytes))
        return mine;

    static QString fallback;
    if (fallback.isEmpty()) {
        QByteArray pattern = QFile::encodeName(mine + QStringLiteral("-XXXXXX"));
        if (mkdtemp(pattern.data()))
            fallback = QFile::decodeName(pattern);
        else
            fallback = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    }
    return fallback;
}

bool startHostProgramDetached(const QString &program, const QStringList &arguments, const QString &workDir,
                              const QProcessEnvironment &environment)
{
    const ProgramLaunch launch = hostLaunch(program, arguments);
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    if (launch.throughWine)
        process.setProcessEnvironment(
            wineEnvironment(environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment));
    else if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    return process.startDetached();
}

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int fd;
};

bool copyByReadWrite(int in, int out)
{
    static thread_local QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer.constData() + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            written += put;
        }
    }
}

// Copies everything from in (at its start) to out (empty, at its start).
bool copyDescriptorData(int in, int out)
{
#ifdef __linux__
    // The kernel copies (or shares extents) without the data passing through this process; file
    // systems that cannot do that for this pair say so at once, and the plain copy takes over.
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL && errno != EPERM)
            return false;
        break;
    }
    // Nothing was copied yet when the kernel refuses the pair on its first call; start over.
    if (::lseek(in, 0, SEEK_SET) != 0 || ::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0)
        return false;
#endif
    return copyByReadWrite(in, out);
}

} // namespace

bool copyFileData(const QString &source, const QString &target)
{
    const FileDescriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return false;
    const FileDescriptor out(
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.fd < 0)
        return false;
    return copyDescriptorData(in.fd, out.fd);
}

bool isFullLocalPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

Qt::CaseSensitivity hostPathCaseSensitivity()
{
    return Qt::CaseSensitive;
}

QString decodeLegacyText(const QByteArray &bytes)
{
    if (QTextCodec *codec = QTextCodec::codecForName("GB18030"))
        return codec->toUnicode(bytes);
    return QString::fromLocal8Bit(bytes);
}

namespace {

// Leads a process group of its own, so stopping it reaches whatever it started (wine's loader
// and helpers, a shell's children) and nothing of the tool itself.
class GroupLeaderProcess : public QProcess {
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

const QString preparedMarker = QStringLiteral("kestrum-compiler-ready");

QString preparedMarkerPath()
{
    return compilerWinePrefix() + QLatin1Char('/') + preparedMarker;
}

} // namespace

QProcess *createHostProcess(QObject *parent)
{
    return new GroupLeaderProcess(parent);
}

void stopHostProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
    process.waitForFinished(5000);
}

QString compilerWinePrefix()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kestrum/compiler-wine");
}

bool compilerNeedsPreparation(const QString &compiler)
{
    return isWindowsProgram(compiler) && !QFileInfo::exists(preparedMarkerPath());
}

void startCompilerPreparation(QProcess &process)
{
    // A prefix without the marker was never finished (the window closed while it was being
    // made, say); it is made again from nothing. Removing does not follow the prefix's drive
    // links (dosdevices/z: points at the root).
    const QString prefix = compilerWinePrefix();
    QDir(prefix).removeRecursively();
    QDir().mkpath(QFileInfo(prefix).absolutePath());

    QProcessEnvironment environment = wineEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    // 64-bit, so the wine server runs natively even where 32-bit code is emulated; and no offers
    // to download wine-mono or wine-gecko while the prefix is made.
    environment.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("wine"),
                  {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wine"),
                   QStringLiteral("/v"), QStringLiteral("ShowDotFiles"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
                   QStringLiteral("/d"), QStringLiteral("Y"), QStringLiteral("/f")});
}

bool completeCompilerPreparation(int exitCode, QProcess::ExitStatus status, QString &error)
{
    if (status != QProcess::NormalExit || exitCode != 0) {
        const QString reason = status == QProcess::NormalExit ? QStringLiteral("退出码 %1").arg(exitCode)
                                                              : QStringLiteral("wine 异常结束");
        error = QStringLiteral("无法准备编译环境（wine 前缀 %1，%2）。").arg(compilerWinePrefix(), reason);
        return false;
    }
    // A prefix made while this host could not run 32-bit programs lacks its 32-bit half, and the
    // (32-bit) compiler would fail in it on every build.
    const QString kernel32 = compilerWinePrefix() + QStringLiteral("/drive_c/windows/syswow64/kernel32.dll");
    if (!QFileInfo::exists(kernel32)) {
        error = QStringLiteral("无法准备编译环境：wine 前缀 %1 缺少 32 位部分（此电脑不能运行 32 位程序？请先运行 scripts/setup）。")
                    .arg(compilerWinePrefix());
        return false;
    }
    QFile marker(preparedMarkerPath());
    if (!marker.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("无法写入：%1").arg(preparedMarkerPath());
        return false;
    }
    return true;
}

void startCompiler(QProcess &process, const QString &compiler, const QStringList &arguments, QIODevice::OpenMode mode)
{
    const ProgramLaunch launch = hostLaunch(compiler, arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (launch.throughWine) {
        environment = wineEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), compilerWinePrefix());
        environment.remove(QStringLiteral("WINEARCH")); // the prefix knows its own
    }
    process.setProcessEnvironment(environment);
    process.start(launch.program, launch.arguments, mode);
}

// Linux desktops keep file types elsewhere, and installers built here change only the Windows
// registry: there is no owner to warn about.
QString extensionOwner(const QString &)
{
    return QString();
}

namespace {

// Whether a process id still names a process that has not ended. A zombie (ended, not yet
// collected by its parent) has ended. A process of another user answers the probe with EPERM:
// it is there.
bool processIsRunning(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) S ...": the name may hold anything, including ") ", so the state follows the
    // last parenthesis.
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

} // namespace

bool waitForProcessExit(qint64 pid, int timeoutMs)
{
    // Ids outside pid_t's positive range name no process; a negative one would make the probe
    // below address a whole process group.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true;
    const pid_t id = pid_t(pid);
    const QDeadlineTimer deadline(qMax(timeoutMs, 0));

#ifdef SYS_pidfd_open
    // A pidfd becomes readable when the process ends, and it names that process even if the id
    // is reused meanwhile.
    const FileDescriptor process(int(::syscall(SYS_pidfd_open, id, 0)));
    if (process.fd < 0 && errno == ESRCH)
        return true;
    if (process.fd >= 0) {
        for (;;) {
            pollfd ready{process.fd, POLLIN, 0};
            const int result = ::poll(&ready, 1, int(deadline.remainingTime()));
            if (result > 0)
                return true;
            if (result == 0)
                return false;
            if (errno != EINTR)
                break; // polling the id below still works
        }
    }
#endif

    while (processIsRunning(id)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(ulong(qBound<qint64>(1, deadline.remainingTime(), 50)));
    }
    return true;
}

bool replaceWithCopy(const QString &source, const QString &target)
{
    const FileDescriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo;
    if (in.fd < 0 || ::fstat(in.fd, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
        return false;
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat targetInfo;
    if (::lstat(targetPath.constData(), &targetInfo) == 0 && S_ISDIR(targetInfo.st_mode))
        return false;

    // A hidden name of its own beside the target: the rename then stays on one file system, and
    // a copy left by a crash does not pass for a file of the installation.
    QByteArray temporary = QFile::encodeName(QFileInfo(target).absolutePath()) + "/.kestrum-new-XXXXXX";
    const FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.fd < 0)
        return false;
    // The data reaches the disk before the name points at it, so a crash leaves either file whole.
    const bool replaced = copyDescriptorData(in.fd, out.fd) && ::fchmod(out.fd, sourceInfo.st_mode & 07777) == 0 &&
                          ::fsync(out.fd) == 0 && ::rename(temporary.constData(), targetPath.constData()) == 0;
    if (!replaced)
        ::unlink(temporary.constData());
    return replaced;
}
