/*
 * Decides whether a base64 signature belongs to a given set of update fields.
 * verifyUpdateStatement checks the key length, then that a signature is present and well formed,
 * and only then has updateStatement turn the fields into bytes, which verifyEd25519 hands to
 * OpenSSL. The first failing step ends the check with false and leaves its text for the user in
 * error. Nothing is kept between calls, so the outcome rests on signer and verifier building
 * exactly the same bytes.
 */
#include "update/entrysignature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int ed25519KeySize = 32;
constexpr int ed25519SignatureSize = 64;

// Both letter cases pass because updateStatement lowers them before they are signed over.
// Comparing code ranges keeps out digits of other scripts, which a general digit test would
// accept.
bool isSha256Hex(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// A value fits on its line when it has no control character, and states exactly one text when it
// is valid Unicode (a lone surrogate would be written as U+FFFD, the same bytes as another text).
bool fitsOnALine(const QString &value)
{
    // An empty value passes, which an entry without a file name needs.
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return QString::fromUtf8(value.toUtf8()) == value;
}

} // namespace

bool updateStatement(const UpdateStatementFields &fields, QByteArray &statement, QString &error)
{
    if (fields.size < 0 || !isSha256Hex(fields.sha256Hex)) {
        error = QStringLiteral("官网公布的更新信息缺少更新包的大小或有效的 SHA-256 校验值，无法核对它的数字签名。");
        return false;
    }
    if (!fitsOnALine(fields.arch) || !fitsOnALine(fields.tag) || !fitsOnALine(fields.file)) {
        error = QStringLiteral("官网公布的版本标签或文件名含有控制字符或无效字符，无法核对它的数字签名。");
        return false;
    }
    // The multi-argument arg() fills all places in one pass, so a tag that itself contains "%4"
    // stays plain text; chained single calls would put the file name into it.
    const QString text = QStringLiteral("Kestrum update statement 1\n"
                                        "arch=%1\nversion=%2\ntag=%3\nfile=%4\nsize=%5\nsha256=%6\n")
                             .arg(fields.arch, QString::number(fields.version), fields.tag, fields.file,
                                  QString::number(fields.size), fields.sha256Hex.toLower());
    statement = text.toUtf8();
    return true;
}

bool verifyUpdateStatement(const UpdateStatementFields &fields, const QString &signatureBase64,
                           const QByteArray &publicKey, QString &error)
{
    if (publicKey.size() != ed25519KeySize) {
        error = QStringLiteral("本程序内置的更新签名公钥无效，无法确认更新包来自官方。");
        return false;
    }
    if (signatureBase64.isEmpty()) {
        error = QStringLiteral("官网没有为这个更新提供数字签名，无法确认它来自官方。");
        return false;
    }
    // Strict decoding refuses stray characters instead of skipping them. The length test then
    // catches text that is valid base64 but not 64 bytes long.
    const auto decoded =
        QByteArray::fromBase64Encoding(signatureBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != ed25519SignatureSize) {
        error = QStringLiteral("官网公布的数字签名格式无效，无法确认这个更新来自官方。");
        return false;
    }
    QByteArray statement;
    if (!updateStatement(fields, statement, error))
        return false;
    if (!verifyEd25519(publicKey, statement, decoded.decoded)) {
        error = QStringLiteral("官网公布的更新信息（版本、标签、文件名、大小或校验值）与数字签名不符：它不是官方发布的，"
                               "或在传输中被改动。");
        return false;
    }
    return true;
}

// A key OpenSSL rejects, a failed set-up and a wrong signature all give false. The final result is
// compared with 1 because OpenSSL may report errors as negative numbers, which would count as true
// in a plain bool.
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
    // Ed25519 signs the message itself in one pass; no digest is named.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}
