#include "update/archivecheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int sha256Size = 32;

// The archive's SHA-256, read a megabyte at a time; empty when it cannot be read to the end.
QByteArray sha256Of(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取下载的更新包：%1\n%2").arg(path, file.errorString());
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0) {
            error = QStringLiteral("无法读取下载的更新包：%1\n%2").arg(path, file.errorString());
            return {};
        }
        if (got == 0)
            break;
        hash.addData(piece.constData(), int(got));
    }
    return hash.result();
}

bool isSha256Hex(const QString &text)
{
    if (text.size() != sha256Size * 2)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

} // namespace

bool checkUpdateArchive(const QString &path, const ArchiveExpectation &expected, const QByteArray &publicKey,
                        QString &error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = QStringLiteral("找不到下载的更新包：%1").arg(path);
        return false;
    }

    if (expected.size >= 0 && info.size() != expected.size) {
        error = QStringLiteral("更新包的大小与官网公布的不一致（官网公布 %1 字节，实际下载 %2 字节），"
                               "文件可能不完整或已被篡改。")
                    .arg(expected.size)
                    .arg(info.size());
        return false;
    }

    // With a signing key the entry's signed statement vouched for the size and the digest (see
    // entrysignature.h); without either of them the archive would be taken on trust.
    if (!publicKey.isEmpty() && (expected.size < 0 || expected.sha256Hex.isEmpty())) {
        error = QStringLiteral("官网没有公布这个更新包的大小和 SHA-256 校验值，无法确认它来自官方，已拒绝安装。");
        return false;
    }
    if (expected.sha256Hex.isEmpty())
        return true;

    // Refuse what cannot be checked before reading a possibly large file.
    if (!isSha256Hex(expected.sha256Hex)) {
        error = QStringLiteral("官网公布的 SHA-256 校验值格式无效，无法核对更新包。");
        return false;
    }

    const QByteArray digest = sha256Of(path, error);
    if (digest.isEmpty())
        return false;
    if (digest != QByteArray::fromHex(expected.sha256Hex.toLatin1())) {
        error = QStringLiteral("更新包的 SHA-256 校验值与官网公布的不一致，文件可能已损坏或被篡改。");
        return false;
    }
    return true;
}
