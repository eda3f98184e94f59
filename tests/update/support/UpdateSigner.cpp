/*
 * Makes an Ed25519 key pair with openssl in a temporary folder and keeps the public key's Base64
 * body. sign writes the bytes to a numbered file and runs the signing script on it with the key,
 * then reads the .sig file left beside it.
 */
#include "UpdateSigner.h"

#include "HostProcess.h"
#include "HostTools.h"
#include "ServerProcess.h"

#include <QFile>

namespace oz::test {

bool UpdateSigner::start()
{
    const QString key = m_dir.filePath(QStringLiteral("update-key.pem"));
    m_error = runHostProgram(hostTool(QStringLiteral("openssl")),
                             {"genpkey", "-algorithm", "ed25519", "-out", key});
    QByteArray pem;
    // The second openssl call runs only when the first left no error text.
    if (m_error.isEmpty())
        m_error = runHostProgram(hostTool(QStringLiteral("openssl")),
                                 {"pkey", "-in", key, "-pubout"}, &pem);
    if (!m_error.isEmpty())
        return false;
    // The PEM's Base64 lines are joined without the "-----" BEGIN and END lines, giving the single
    // line that publicKey returns.
    for (const QByteArray& line : pem.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("-----"))
            m_publicKey += QString::fromLatin1(line.trimmed());
    }
    return true;
}

QByteArray UpdateSigner::sign(const QByteArray& bytes)
{
    // Each call takes the next number, so signed1.exe, signed2.exe and so on never overwrite an
    // earlier signing.
    const QString base = m_dir.filePath(QStringLiteral("signed%1").arg(++m_signed));
    QFile file(base + QStringLiteral(".exe"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        m_error = QStringLiteral("cannot write ") + file.fileName();
        return QByteArray();
    }
    file.close();
    m_error = runHostProgram(script(QStringLiteral("sign-update.sh")),
                             {m_dir.filePath(QStringLiteral("update-key.pem")), file.fileName()});
    if (!m_error.isEmpty())
        return QByteArray();
    QFile signature(base + QStringLiteral(".sig"));
    if (!signature.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no signature in ") + signature.fileName();
        return QByteArray();
    }
    return signature.readAll();
}

} // namespace oz::test
