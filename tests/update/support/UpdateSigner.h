#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace oz::test {

// A publisher's Ed25519 key pair made with openssl for the test, and
// signatures made with it the way a publisher makes them
// (scripts/sign-update.sh).
class UpdateSigner
{
public:
    // Makes the key pair; false with error() telling why.
    bool start();
    // The UpdateKey text: the Base64 line of the public key's PEM.
    QString publicKey() const { return m_publicKey; }
    // The signature of bytes; empty with error() telling why when signing
    // failed.
    QByteArray sign(const QByteArray& bytes);
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QString m_publicKey;
    QString m_error;
    int m_signed = 0;
};

} // namespace oz::test
