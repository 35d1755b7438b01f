#include "benchsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include "pipeline/discovery.h"

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

BenchOptions parseBenchOptions(const QStringList &arguments, const QString &repeatFlag, int defaultRepeats)
{
    BenchOptions options;
    options.repeats = defaultRepeats;
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == repeatFlag)
            options.repeats = std::max(1, arguments.at(++i).toInt());
        else if (arguments.at(i) == QLatin1String("--work"))
            options.work = arguments.at(++i);
    }
    return options;
}

QString benchWorkDir(const BenchOptions &options, const QTemporaryDir &temporary)
{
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
