#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace oz {

// Signed updates: the publisher signs the Installer's bytes with an Ed25519
// key (scripts/sign-update.sh); the watcher holds the public key.

constexpr qsizetype ed25519KeyBytes = 32;
constexpr qsizetype ed25519SignatureBytes = 64;

// The 32 bytes of an Ed25519 public key from its Base64 text: the bare
// key, or the SubjectPublicKeyInfo that `openssl pkey -pubout` wraps in
// PEM. Nothing when the text is neither.
std::optional<QByteArray> ed25519PublicKey(const QString& base64);

// Whether signature is the Ed25519 signature of message under publicKey.
bool verifyEd25519(const QByteArray& publicKey, QByteArrayView message,
                   const QByteArray& signature);

enum class SignatureCheck {
    Valid,
    Missing, // no signature file
    Invalid, // not a signature of the file's bytes by the key's owner
};

// Checks the detached signature in signaturePath of the file at filePath.
SignatureCheck verifyFileSignature(const QByteArray& publicKey, const QString& filePath,
                                   const QString& signaturePath);

} // namespace oz
