#include "pipeline/staging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>

#include "pipeline/discovery.h"
#include "platform/host.h"

namespace {

// QFile::copy is not used: it writes a temporary file, syncs it to disk and renames it, which
// makes a runtime tree of a few thousand files take ten times as long as cp; the staged tree is
// rebuilt on every build, so durability buys nothing here.
bool copyTree(const QString &source, const QString &target, QString &error)
{
    if (!QFileInfo(source).isDir()) {
        error = QStringLiteral("源目录不存在：%1").arg(source);
        return false;
    }
    // In a directory made just now there is nothing to remove first; that saves a failing unlink
    // per file on the usual run, which copies into a fresh stage.
    const bool targetWasThere = QFileInfo::exists(target);
    QDir().mkpath(target);

    // Without QDir::Hidden and QDir::System: dot files, sockets, pipes, devices and dangling links
    // are left behind.
    QDirIterator entries(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        const QString targetPath = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!copyTree(entry.filePath(), targetPath, error))
                return false;
            continue;
        }
        if (targetWasThere)
            QFile::remove(targetPath);
        if (!copyFileData(entry.filePath(), targetPath)) {
            error = QStringLiteral("复制失败：%1").arg(entry.absoluteFilePath());
            return false;
        }
    }
    return true;
}

bool isIgnoredReference(const QString &reference)
{
    if (reference.isEmpty())
        return true;
    const QUrl url(reference, QUrl::TolerantMode);
    if (url.isValid() && !url.isRelative() && !url.isLocalFile())
        return true; // a web address
    if (reference.startsWith(QLatin1Char('#')))
        return true;
    for (const char *scheme : {"mailto:", "data:", "javascript:"}) {
        if (reference.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The resolved file when reference names a regular file inside licenceDir; empty otherwise. The
// text check alone would let a link (a directory "img" pointing at /etc, or a picture linking to a
// private file) carry files from anywhere into the installer, so the resolved path must stay
// inside the licence's folder as well.
QString resourceInside(const QString &licenceDir, const QString &canonicalLicenceDir, const QString &reference)
{
    const QString path = QDir::cleanPath(licenceDir + QLatin1Char('/') + reference);
    if (!path.startsWith(licenceDir))
        return QString();
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    const QString resolved = info.canonicalFilePath();
    const QString prefix = canonicalLicenceDir.endsWith(QLatin1Char('/')) ? canonicalLicenceDir
                                                                           : canonicalLicenceDir + QLatin1Char('/');
    if (resolved.isEmpty() || !resolved.startsWith(prefix))
        return QString();
    return path;
}

// Copies the local files an HTML licence refers to, at the same relative paths, so the copied
// page still finds them. Nothing here fails the licence: a reference that cannot be resolved
// just stays dangling in the copy.
void copyLicenceResources(const QString &licensePath, const QString &targetDir)
{
    QFile licence(licensePath);
    if (!licence.open(QIODevice::ReadOnly))
        return;
    const QString html = QString::fromUtf8(licence.readAll());

    const QString licenceDir = QDir::cleanPath(QFileInfo(licensePath).absolutePath());
    const QString canonicalLicenceDir = QFileInfo(licenceDir).canonicalFilePath();
    if (canonicalLicenceDir.isEmpty())
        return;

    static const QRegularExpression referencePattern(QStringLiteral(R"((?:src|href)\s*=\s*["']([^"']+)["'])"),
                                                     QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator matches = referencePattern.globalMatch(html);
    while (matches.hasNext()) {
        QString reference = matches.next().captured(1).trimmed();
        if (isIgnoredReference(reference))
            continue;
        reference.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (reference.startsWith(QLatin1String("./")))
            reference.remove(0, 2);
        if (reference.contains(QLatin1String("..")))
            continue;

        const QString source = resourceInside(licenceDir, canonicalLicenceDir, reference);
        if (source.isEmpty())
            continue;
        const QString target = targetDir + QLatin1Char('/') + reference;
        QDir().mkpath(QFileInfo(target).absolutePath());
        replaceStagedFile(source, target);
    }
}

QString decodeUtf16Le(const QByteArray &bytes)
{
    const int units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (int i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(data + 2 * i));
    return text;
}

// Licences come from editors of every kind: Notepad's "Unicode" (UTF-16 LE with a mark), UTF-8
// with or without a mark, and on Chinese Windows often the ANSI code page (GBK), which the host
// layer decodes whatever the host's own locale is.
QString decodeLicenceText(const QByteArray &bytes)
{
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        return decodeUtf16Le(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    const QString utf8 = QString::fromUtf8(bytes);
    if (!utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    return decodeLegacyText(bytes);
}

} // namespace

// Staged names are fixed, so an older file of that name (or a link planted under it) is removed
// first rather than written through; a file that already is the target stays (removing it would
// lose the source).
bool replaceStagedFile(const QString &source, const QString &target)
{
    if (QFileInfo(source) == QFileInfo(target))
        return QFileInfo(source).isFile();
    QFile::remove(target);
    return copyFileData(source, target);
}

bool copyDirRecursive(const QString &source, const QString &target, QString &error)
{
    return copyTree(source, target, error);
}

bool copyLicense(const QString &licensePath, const QString &targetDir, QString &stagedName, QString &error)
{
    stagedName.clear();
    if (licensePath.isEmpty() || !QFileInfo::exists(licensePath))
        return true;

    const QString suffix = QFileInfo(licensePath).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        const QString name = QStringLiteral("license.html");
        if (!replaceStagedFile(licensePath, targetDir + QLatin1Char('/') + name)) {
            error = QStringLiteral("无法复制许可协议：%1").arg(licensePath);
            return false;
        }
        stagedName = name;
        copyLicenceResources(licensePath, targetDir);
        return true;
    }

    QFile licence(licensePath);
    if (!licence.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取许可协议：%1").arg(licensePath);
        return false;
    }
    const QString text = decodeLicenceText(licence.readAll());
    stagedName = QStringLiteral("license.txt");
    return writeUtf8WithBom(targetDir + QLatin1Char('/') + stagedName, text.toUtf8(), error);
}

QJsonObject setupJsonObject(const SetupDescription &description)
{
    QJsonObject object;
    object.insert(QStringLiteral("appName"), description.appName);
    object.insert(QStringLiteral("appVersion"), description.appVersion);
    object.insert(QStringLiteral("publisher"), description.publisher);
    object.insert(QStringLiteral("payloadExe"), description.payloadExe);
    object.insert(QStringLiteral("licenseFile"), description.licenseFile);
    object.insert(QStringLiteral("installImage"), description.installImage);
    object.insert(QStringLiteral("installImages"), QJsonArray::fromStringList(description.installImages));
    object.insert(QStringLiteral("defaultDir"), description.defaultDir);
    object.insert(QStringLiteral("mainExe"), description.mainExe);
    object.insert(QStringLiteral("skin"), description.skin);
    object.insert(QStringLiteral("layout"), description.layout);
    return object;
}

QByteArray setupJson(const SetupDescription &description)
{
    return QJsonDocument(setupJsonObject(description)).toJson(QJsonDocument::Indented);
}

QString stagedPictureSuffix(const QString &picturePath)
{
    const QString suffix = QFileInfo(picturePath).suffix().toLower();
    return suffix.isEmpty() ? QStringLiteral("png") : suffix;
}

QString stagedHomePictureStem()
{
    return QStringLiteral("install_home");
}

QString stagedSlideStem(int index)
{
    return QStringLiteral("install_slide_%1").arg(index);
}
