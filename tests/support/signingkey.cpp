/*
 * Wraps an OpenSSL Ed25519 key that is created with the object and freed with it. Failures show as
 * an invalid object or an empty result, so a test should check isValid before relying on
 * signatures.
 */
#include "support/signingkey.h"

#include <openssl/evp.h>

#include "update/entrysignature.h"

SigningKey::SigningKey()
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // If a step fails, key stays null, which the other methods test for.
    if (context && EVP_PKEY_keygen_init(context) == 1)
        EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(key);
}

QByteArray SigningKey::publicKey() const
{
    QByteArray raw(32, Qt::Uninitialized);
    // Goes in as the room available and comes back as the length written.
    size_t size = size_t(raw.size());
    if (!key || EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
        return {};
    raw.resize(int(size));
    return raw;
}

QString SigningKey::sign(const QByteArray &message) const
{
    QByteArray signature(64, Qt::Uninitialized);
    size_t size = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing, and the message is signed in a
    // single call. The 64 signature bytes become 88 base64 characters.
    const bool signedIt =
        key && context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size())) == 1;
    EVP_MD_CTX_free(context);
    return signedIt ? QString::fromLatin1(signature.left(int(size)).toBase64()) : QString();
}

QString SigningKey::signStatement(const UpdateStatementFields &fields) const
{
    QByteArray statement;
    QString error;
    if (!updateStatement(fields, statement, error))
        return QString();
    return sign(statement);
}
