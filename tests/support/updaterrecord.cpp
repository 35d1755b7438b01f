/*
 * Captures how a child process was launched: the child writes its arguments, working directory and
 * some environment variables as JSON, and the test polls for that file. The file is their only
 * link, so its path must be in the child's environment before launch.
 */
#include "support/updaterrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QtTest>

#include "support/testsupport.h"

const char updaterRecordVariable[] = "KESTRUM_TEST_UPDATER_RECORD";

int recordUpdaterStart(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QJsonObject record;
    record.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(app.arguments().mid(1)));
    record.insert(QStringLiteral("cwd"), QDir::currentPath());
    // An unset variable is recorded as an empty string, just like one set to nothing.
    for (const char *name : {"PATH", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "KESTRUM_TEST_MARK"})
        record.insert(QLatin1String(name), environment.value(QLatin1String(name)));
    QFile file(environment.value(QLatin1String(updaterRecordVariable)));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(record).toJson());
    return 0;
}

void readUpdaterRecord(const QString &path, QJsonObject &record)
{
    // Half-written JSON parses to null, so this waits for a complete document. A timeout returns
    // before record is assigned.
    QTRY_VERIFY_WITH_TIMEOUT(!QJsonDocument::fromJson(readTestFile(path)).isNull(), 60000);
    record = QJsonDocument::fromJson(readTestFile(path)).object();
}

QStringList jsonStrings(const QJsonValue &value)
{
    QStringList strings;
    for (const QJsonValue &item : value.toArray())
        strings << item.toString();
    return strings;
}
