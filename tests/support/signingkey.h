#pragma once

#include <QByteArray>
#include <QString>

struct UpdateStatementFields;
typedef struct evp_pkey_st EVP_PKEY;

// An Ed25519 key pair made for one test run, signing in process what the publisher signs with
// scripts/update-entry.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    bool isValid() const { return key != nullptr; }

    // The 32 raw bytes of the public half, as a build's setting holds them.
    QByteArray publicKey() const;

    // The signature of message, in base64; empty when signing failed.
    QString sign(const QByteArray &message) const;

    // The signature of the statement of fields (update/entrysignature.h), in base64; empty when
    // the fields cannot be stated.
    QString signStatement(const UpdateStatementFields &fields) const;

private:
    EVP_PKEY *key = nullptr;
};
