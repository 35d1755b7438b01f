// The entry-safety rule of update archives, shared by both ways of unpacking.
#include "update/archiveentries.h"

#include <QSet>
#include <QStringList>
#include <QTextCodec>

namespace {

bool startsWithDrive(const QString &name)
{
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).unicode() < 128 && name.at(0).isLetter();
}

// ".." and what Windows reads as it: it trims trailing dots and spaces from path segments, so
// "... " or ".. " can climb there too. Only "." itself is harmless.
bool climbs(const QString &segment)
{
    if (segment == QLatin1String("."))
        return false;
    for (const QChar c : segment) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return segment.contains(QLatin1Char('.'));
}

QStringList segmentsOf(const QString &path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Whether any proper prefix of path (a folder on the way to it) is one of the archive's links.
bool passesThroughLink(const QString &path, const QSet<QString> &links)
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (int i = 0; i + 1 < segments.size(); ++i) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + segments.at(i);
        if (links.contains(prefix))
            return true;
    }
    return false;
}

// Follows a relative link text from the link's folder without touching the disk. It must never
// climb above the unpack directory, and it may not climb out of a folder it reached through
// another link: that link's own target decides where ".." would go.
bool linkTargetStaysInside(const QString &linkPath, const QString &target, const QSet<QString> &links)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1Char('\\')) ||
        startsWithDrive(target))
        return false;
    QStringList walked = linkPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    walked.removeLast();
    bool throughLink = false;
    for (const QString &segment : segmentsOf(target)) {
        if (segment == QLatin1String("."))
            continue;
        if (climbs(segment)) {
            if (segment != QLatin1String("..") || walked.isEmpty() || throughLink)
                return false;
            walked.removeLast();
            continue;
        }
        walked << segment;
        if (links.contains(walked.join(QLatin1Char('/'))))
            throughLink = true;
    }
    return true;
}

} // namespace

bool relativeEntryPath(const QString &name, QString &path)
{
    path.clear();
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || startsWithDrive(name))
        return false;
    QStringList kept;
    for (const QString &segment : segmentsOf(name)) {
        if (climbs(segment))
            return false;
        if (segment != QLatin1String("."))
            kept << segment;
    }
    path = kept.join(QLatin1Char('/'));
    return true;
}

bool entriesStayInside(const QList<ArchiveEntry> &entries, QString &offending)
{
    offending.clear();
    QSet<QString> links;
    QList<QString> paths;
    for (const ArchiveEntry &entry : entries) {
        QString path;
        if (!relativeEntryPath(entry.name, path)) {
            offending = entry.name;
            return false;
        }
        paths << path;
        if (entry.kind == ArchiveEntry::Symlink)
            links.insert(path);
    }

    for (int i = 0; i < entries.size(); ++i) {
        const ArchiveEntry &entry = entries.at(i);
        const QString &path = paths.at(i);
        bool safe = !passesThroughLink(path, links);
        if (safe && entry.kind == ArchiveEntry::Symlink)
            safe = !path.isEmpty() && entry.linkTargetKnown && linkTargetStaysInside(path, entry.linkTarget, links);
        if (safe && entry.kind == ArchiveEntry::Hardlink) {
            QString target;
            safe = entry.linkTargetKnown && relativeEntryPath(entry.linkTarget, target) && !target.isEmpty() &&
                   !passesThroughLink(target + QStringLiteral("/x"), links);
        }
        if (!safe) {
            offending = entry.name;
            return false;
        }
    }
    return true;
}

QString entryOutsideMessage(const QString &name)
{
    return QStringLiteral("更新包里有文件会被解压到更新目录之外（%1），已拒绝整个更新包。").arg(name);
}

namespace {

bool isValidUtf8(const QByteArray &bytes, QString &text)
{
    QTextCodec::ConverterState state;
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString legacyName(const QByteArray &bytes)
{
    static QTextCodec *const gb18030 = QTextCodec::codecForName("GB18030");
    if (gb18030)
        return gb18030->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

} // namespace

QString decodeEntryName(const QByteArray &bytes, bool flaggedUtf8)
{
    QString text;
    if (isValidUtf8(bytes, text) || flaggedUtf8)
        return text;
    return legacyName(bytes);
}

QString alternateEntryName(const QByteArray &bytes, bool flaggedUtf8)
{
    QString text;
    if (flaggedUtf8 || !isValidUtf8(bytes, text))
        return decodeEntryName(bytes, flaggedUtf8);
    return legacyName(bytes);
}
