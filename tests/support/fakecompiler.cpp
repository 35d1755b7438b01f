/*
 * Replaces the compiler and wine with shell scripts, so that build tests can choose an outcome and
 * see afterwards what was started. Installing writes the scripts below one root and passes their
 * paths on through environment variables, which the processes started later inherit. The scripts
 * append lines to a shared record file and the reading methods pick these apart again. Install has
 * to come first, since the other methods rely on the paths it sets; between cases, reset clears
 * the modes and the records but leaves the layout, TMPDIR and PATH in place.
 */
#include "support/fakecompiler.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/host.h"
#include "support/testsupport.h"

namespace {

// The working directory is the workspace, which is also the scripts' OutputDir: the output goes
// where the real compiler would put it.
const char compilerScript[] = R"sh(#!/bin/sh
script="$1"
case "$script" in
    *setup_silent.iss) mode="${FAKE_ISCC_STAGE1:-ok}" ;;
    *) mode="${FAKE_ISCC_STAGE2:-ok}" ;;
esac
printf 'run|%s|%s|%s\n' "$(basename "$0")" "$PWD" "$script" >> "$FAKE_ISCC_RECORD"
if [ -d ui_stage ]; then
    (cd ui_stage && find . -type f | sort | sed 's/^/staged|/') >> "$FAKE_ISCC_RECORD"
    if [ -f ui_stage/setup.json ]; then cp ui_stage/setup.json "$FAKE_ISCC_RECORD.setup.json"; fi
fi
base=$(sed -n 's/^OutputBaseFilename=//p' "$script")
case "$mode" in
    ok) echo "Compiling script"; echo "Successful compile (0.1 sec)"; printf 'MZ-%s' "$base" > "$base.exe" ;;
    successfirst) echo "Successful compile (0.1 sec)"; sleep 0.2; echo "Compiling done"; printf 'MZ' > "$base.exe" ;;
    slow) echo "Compiling script"; sleep 2; printf 'MZ-%s' "$base" > "$base.exe" ;;
    nooutput) echo "Compiling script"; echo "Successful compile (0.1 sec)" ;;
    error) echo "Compiling script"; echo "Error on line 7 in $script: Unknown directive"; echo "Compile aborted."; exit 2 ;;
    twoerrors) echo "Error on line 2: first"; echo "Error on line 9: second"; echo "Compile aborted."; exit 2 ;;
    crlf) printf 'Compiling script\r\nError on line 3: bad value\r\nCompile aborted.\r\n'; exit 2 ;;
    lowercase) echo "Compiling script"; echo "fatal error: disk full"; echo "Compile aborted."; exit 1 ;;
    chinese) echo "编译错误：第 3 行"; echo "已中止"; exit 1 ;;
    controls) printf 'Compressing: a\033]0;pwned\007b\rc.txt\n'; echo "Successful compile (0.1 sec)"; printf 'MZ-%s' "$base" > "$base.exe" ;;
    silentfail) echo "Compiling script"; exit 1 ;;
    crash) echo "Compiling script"; kill -KILL $$ ;;
    hang) echo "Compiling script"; echo $$ > "$FAKE_ISCC_PIDS"; sleep 60 & echo $! >> "$FAKE_ISCC_PIDS"; wait ;;
    *) echo "unknown FAKE_ISCC mode: $mode"; exit 3 ;;
esac
)sh";

// A reg call only prepares the prefix. For anything else the second argument is turned from drive
// form into a plain path, so Z:\tmp\a.iss becomes /tmp/a.iss, and exec puts the compiler in this
// shell's place, which hands its exit code and output straight to the caller.
const char wineScript[] = R"sh(#!/bin/sh
printf 'wine|%s|%s\n' "$WINEPREFIX" "$1" >> "$FAKE_ISCC_RECORD"
if [ "$1" = reg ]; then
    case "${FAKE_WINE_PREP:-ok}" in
        ok|no32) mkdir -p "$WINEPREFIX/drive_c/windows/syswow64"
            [ "$FAKE_WINE_PREP" = no32 ] || touch "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll"
            sleep 0.3; echo "The operation completed successfully."; exit 0 ;;
        fail) echo "wine: could not load kernel32.dll"; exit 1 ;;
        hang) echo $$ > "$FAKE_ISCC_PIDS"; sleep 60 & echo $! >> "$FAKE_ISCC_PIDS"; wait; exit 0 ;;
        *) echo "unknown FAKE_WINE_PREP mode: $FAKE_WINE_PREP"; exit 3 ;;
    esac
fi
script=$(printf '%s' "$2" | sed 's/^Z://; s#\\#/#g')
exec "$FAKE_ISCC" "$script"
)sh";

void writeScript(const QString &path, const QByteArray &text)
{
    writeTestFile(path, text);
    // The script is started as a program, so it needs the execute bit, which a newly written file
    // lacks.
    QVERIFY2(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner), qPrintable(path));
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    // No file means that nothing has been recorded since the last reset, which is an empty list
    // and not a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

bool FakeCompiler::install(const QString &root)
{
    // QVERIFY leaves its function with a plain return, so the checked work sits in a void method
    // and the outcome is read from the test's state. A failure earlier in the same test therefore
    // gives false too.
    lay(root);
    return !QTest::currentTestFailed();
}

void FakeCompiler::lay(const QString &root)
{
    const QString tmp = root + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(tmp));
    // Changes the whole test process, so temporary paths looked up from here on lie below root.
    qputenv("TMPDIR", QFile::encodeName(tmp));

    // Discovery looks for the runtime in the working directory's orvane/dist; staging leaves the
    // README out.
    runtimeCwd = root + QStringLiteral("/cwd");
    runtimeDist = runtimeCwd + QStringLiteral("/orvane/dist");
    for (const QString &name : {QStringLiteral("Orvane.exe"), QStringLiteral("README.txt"),
                                QStringLiteral("plugins/qwindows.dll")})
        writeTestFile(runtimeDist + QLatin1Char('/') + name, "MZ");

    compiler = root + QStringLiteral("/fake_iscc.sh");
    // The script records the name it was started by, which tells this copy from others made with
    // writeCopy.
    writeCopy(compiler);
    record = root + QStringLiteral("/record.txt");
    pidsFile = root + QStringLiteral("/pids.txt");
    qputenv("FAKE_ISCC_RECORD", QFile::encodeName(record));
    qputenv("FAKE_ISCC_PIDS", QFile::encodeName(pidsFile));
    qputenv("FAKE_ISCC", QFile::encodeName(compiler));

    const QString bin = root + QStringLiteral("/bin");
    writeScript(bin + QStringLiteral("/wine"), wineScript);
    // The old PATH stays behind the new folder because the scripts still need sed, sort and the
    // other system tools. Every call puts one more folder in front.
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    windowsCompiler = root + QStringLiteral("/inno/ISCC.exe");
    writeTestFile(windowsCompiler, "MZ stand-in");
}

void FakeCompiler::writeCopy(const QString &path) const
{
    writeScript(path, compilerScript);
}

void FakeCompiler::reset() const
{
    // An unset mode falls back to ok inside the scripts.
    qunsetenv("FAKE_ISCC_STAGE1");
    qunsetenv("FAKE_ISCC_STAGE2");
    qunsetenv("FAKE_WINE_PREP");
    QFile::remove(record);
    QFile::remove(record + QStringLiteral(".setup.json"));
    QFile::remove(pidsFile);
    QDir(compilerWinePrefix()).removeRecursively();
}

QStringList FakeCompiler::recorded(const QString &kind) const
{
    QStringList lines;
    for (const QString &line : linesOf(record))
        if (line.startsWith(kind + QLatin1Char('|')))
            lines << line.mid(kind.size() + 1);
    return lines;
}

QStringList FakeCompiler::pids() const
{
    // The script's own pid comes first, then its child's. Each hang starts the file afresh, so
    // these belong to the latest one.
    return linesOf(pidsFile);
}

QByteArray FakeCompiler::stagedSetupJson() const
{
    // Gives "<unreadable>" when no run since the last reset found a staged setup.json.
    return readTestFile(record + QStringLiteral(".setup.json"));
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The process name stands in brackets and may hold spaces or brackets itself, so the search is
    // for the last one. In "12 (sh) Z 1" it is at 6 and the state letter two places on, at 8. A
    // line without a bracket counts as still running.
    const int afterName = line.lastIndexOf(')');
    return afterName > 0 && line.mid(afterName + 2, 1) == "Z";
}

QString workspacePath()
{
    return privateTempRoot() + QStringLiteral("/Kestrum_build");
}
