/*
 * Prepares what surrounds a benchmark's measurements: options, a work directory, an application
 * folder and the compiler's one-time setup. The functions affect each other only through the
 * environment and the file system, so order counts: the platform is chosen before QApplication is
 * constructed, and TMPDIR is set before a build picks its workspace. generateAppTree seeds
 * fileContent with each file's number, so equal arguments give equal folders.
 */
#include "benchsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include "pipeline/discovery.h"
#include "platform/host.h"

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Sorts the by-value copy, so the caller keeps its order; {4, 1, 3, 2} gives 3.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

BenchOptions parseBenchOptions(const QStringList &arguments, const QString &repeatFlag, int defaultRepeats)
{
    BenchOptions options;
    options.repeats = defaultRepeats;
    // Stopping one short guarantees a value for ++i; a flag in last place is ignored.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        // Text that is no number converts to 0, which max raises to 1.
        if (arguments.at(i) == repeatFlag)
            options.repeats = std::max(1, arguments.at(++i).toInt());
        else if (arguments.at(i) == QLatin1String("--work"))
            options.work = arguments.at(++i);
    }
    return options;
}

QString benchWorkDir(const BenchOptions &options, const QTemporaryDir &temporary)
{
    // The returned path does not keep temporary alive; the caller must.
    const QString work = options.work.isEmpty() ? temporary.path() : options.work;
    QDir().mkpath(work);
    return work;
}

void useOffscreenPlatformByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool writeMessagesFile(const QString &dir)
{
    QFile resource(QStringLiteral(":/templates/ChineseSimplified.isl"));
    QByteArray messages = resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    if (messages.startsWith("\xEF\xBB\xBF"))
        messages.remove(0, 3);
    QString error;
    return !messages.isEmpty() && writeUtf8WithBom(dir + QStringLiteral("/ChineseSimplified.isl"), messages, error);
}

namespace {

// Deterministic content that compresses like a real program folder: half of every file is
// random bytes (code, packed resources), half repeats text.
QByteArray fileContent(quint64 seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Adding 1 starts seed 0 at 1; from zero, the shifts below would yield only zeros.
    quint64 state = seed * 0x9E3779B97F4A7C15ull + 1;
    static const QByteArray text = QByteArrayLiteral("Kestrum benchmark resource line; 应用程序数据 0123456789\n");
    for (qint64 at = 0; at < size; at += 4096) {
        const qint64 block = std::min<qint64>(4096, size - at);
        // Blocks alternate, random first: 10000 bytes are 4096 random, 4096 text, 1808 random.
        const bool random = ((at / 4096) % 2) == 0;
        for (qint64 i = 0; i < block; ++i) {
            if (random) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                bytes[int(at + i)] = char(state);
            } else {
                bytes[int(at + i)] = text.at(int((at + i) % text.size()));
            }
        }
    }
    return bytes;
}

} // namespace

bool generateAppTree(const QString &dir, int files, int megabytes)
{
    QDir(dir).removeRecursively();
    const qint64 total = qint64(megabytes) * 1024 * 1024;
    // files must not be 0. 200 MB in 5000 files averages 41943 bytes, so sizes run from 10485 to
    // 73399.
    const qint64 average = total / files;
    for (int i = 0; i < files; ++i) {
        // 50 and 7 share no factor, so files spread over up to 350 folders; file 57 goes to
        // m7/part1.
        const QString sub = dir + QStringLiteral("/modules/m%1/part%2").arg(i % 50).arg(i % 7);
        if (!QDir().mkpath(sub))
            return false;
        // Sizes vary between a quarter and 1.75 times the average, summing to the total.
        const qint64 size = average / 4 + (average * 3 / 2) * ((i * 7919) % 1000) / 999;
        QFile file(sub + QStringLiteral("/file%1.bin").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(fileContent(quint64(i), size)) != size)
            return false;
    }
    QFile exe(dir + QStringLiteral("/app.exe"));
    return exe.open(QIODevice::WriteOnly) && exe.write("MZ") == 2;
}

bool prepareCompilerOnce(const QString &iscc, QString *error)
{
    if (!compilerNeedsPreparation(iscc))
        return true;
    QProcess preparation;
    startCompilerPreparation(preparation);
    // -1 waits without a time limit.
    preparation.waitForFinished(-1);
    // error is dereferenced here, so it must not be null when preparation runs.
    return completeCompilerPreparation(preparation.exitCode(), preparation.exitStatus(), *error);
}

void useOwnTemporaryDir(const QString &work)
{
    const QString temp = work + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("TMPDIR", QFile::encodeName(temp));
}
