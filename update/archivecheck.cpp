#include "update/archivecheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int ed25519KeySize = 32;
constexpr int ed25519SignatureSize = 64;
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

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 signs in one pass; no digest is named, the message is the archive's digest.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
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

    const bool wantsDigest = !expected.sha256Hex.isEmpty();
    const bool wantsSignature = !publicKey.isEmpty();
    if (!wantsDigest && !wantsSignature)
        return true;

    // Refuse what cannot be checked before reading a possibly large file.
    if (wantsDigest && !isSha256Hex(expected.sha256Hex)) {
        error = QStringLiteral("官网公布的 SHA-256 校验值格式无效，无法核对更新包。");
        return false;
    }
    QByteArray signature;
    if (wantsSignature) {
        if (publicKey.size() != ed25519KeySize) {
            error = QStringLiteral("本程序内置的更新签名公钥无效，无法确认更新包来自官方。");
            return false;
        }
        if (expected.signatureBase64.isEmpty()) {
            error = QStringLiteral("官网没有为这个更新包提供数字签名，无法确认它来自官方，已拒绝安装。");
            return false;
        }
        const auto decoded = QByteArray::fromBase64Encoding(expected.signatureBase64.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != ed25519SignatureSize) {
            error = QStringLiteral("更新包的数字签名格式无效，无法确认它来自官方，已拒绝安装。");
            return false;
        }
        signature = decoded.decoded;
    }

    const QByteArray digest = sha256Of(path, error);
    if (digest.isEmpty())
        return false;
    if (wantsDigest && digest != QByteArray::fromHex(expected.sha256Hex.toLatin1())) {
        error = QStringLiteral("更新包的 SHA-256 校验值与官网公布的不一致，文件可能已损坏或被篡改。");
        return false;
    }
    if (wantsSignature && !verifyEd25519(publicKey, digest, signature)) {
        error = QStringLiteral("更新包的数字签名校验失败：它不是官方发布的文件，或在传输中被改动，已拒绝安装。");
        return false;
    }
    return true;
}
