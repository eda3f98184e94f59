/*
 * Checks Ed25519 signatures with OpenSSL: ed25519PublicKey turns Base64 text into the 32 raw key
 * bytes, verifyEd25519 checks a signature over an in-memory message, and verifyFileSignature reads
 * a 64-byte detached signature file and verifies the whole target file with it, memory-mapped when
 * possible. Key and context objects are held in unique_ptr with the deleters below, so every
 * return path frees them.
 */
#include "update/UpdateSignature.h"

#include <QFile>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace oz {

namespace {

// The DER prefix of an Ed25519 SubjectPublicKeyInfo (RFC 8410): the key's
// 32 bytes follow it.
const QByteArray spkiPrefix = QByteArray::fromHex("302a300506032b6570032100");

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<QByteArray> ed25519PublicKey(const QString& base64)
{
    // Any character outside Base64 rejects the text rather than being skipped.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& bytes = *decoded;
    if (bytes.size() == ed25519KeyBytes)
        return bytes;
    // The wrapped form is accepted only at exactly the prefix's length plus 32 bytes and only when
    // it begins with that prefix; the key is its last 32 bytes.
    if (bytes.size() == spkiPrefix.size() + ed25519KeyBytes && bytes.startsWith(spkiPrefix))
        return bytes.mid(spkiPrefix.size());
    return std::nullopt;
}

bool verifyEd25519(const QByteArray& publicKey, QByteArrayView message, const QByteArray& signature)
{
    // Wrong sizes are refused before OpenSSL sees them: an Ed25519 key is exactly 32 bytes and a
    // signature exactly 64.
    if (publicKey.size() != ed25519KeyBytes || signature.size() != ed25519SignatureBytes)
        return false;
    // The same lean start as the database client's: no configuration file,
    // no error texts.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                            OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
                        nullptr);
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        size_t(publicKey.size())));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 hashes the message itself: no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a result of 1 means the signature matches; 0 and negative error results both give
    // false.
    return EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.data()),
               size_t(message.size())) == 1;
}

SignatureCheck verifyFileSignature(const QByteArray& publicKey, const QString& filePath,
                                   const QString& signaturePath)
{
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly))
        return SignatureCheck::Missing;
    // Reading one byte more than a signature lets a longer file show up: only exactly 64 bytes
    // pass, anything else is Invalid.
    const QByteArray signature = signatureFile.read(ed25519SignatureBytes + 1);
    if (signature.size() != ed25519SignatureBytes)
        return SignatureCheck::Invalid;

    QFile file(filePath);
    // An unreadable target is Invalid, not Missing; Missing means only that the signature file
    // could not be opened.
    if (!file.open(QIODevice::ReadOnly))
        return SignatureCheck::Invalid;
    // Ed25519 needs the whole message at once; a mapping spares a copy.
    const qint64 size = file.size();
    // An empty file is verified as an empty message without mapping.
    if (size == 0)
        return verifyEd25519(publicKey, QByteArrayView(), signature) ? SignatureCheck::Valid
                                                                     : SignatureCheck::Invalid;
    if (const uchar* mapped = file.map(0, size)) {
        const bool ok = verifyEd25519(
            publicKey, QByteArrayView(reinterpret_cast<const char*>(mapped), qsizetype(size)),
            signature);
        file.unmap(const_cast<uchar*>(mapped));
        return ok ? SignatureCheck::Valid : SignatureCheck::Invalid;
    }
    // When mapping fails the file is read whole into memory instead.
    const QByteArray bytes = file.readAll();
    return verifyEd25519(publicKey, bytes, signature) ? SignatureCheck::Valid
                                                      : SignatureCheck::Invalid;
}

} // namespace oz
