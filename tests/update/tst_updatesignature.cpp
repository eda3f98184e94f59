// Signed updates: the update key's forms and the check of an Installer's
// detached signature, made the way a publisher makes it.
#include "UpdateSigner.h"
#include "update/UpdateSignature.h"

#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// RFC 8032, section 7.1, test 1: the empty message.
const QByteArray rfcKey =
    QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const QByteArray rfcSignature =
    QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                        "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");

} // namespace

class TestUpdateSignature : public QObject
{
    Q_OBJECT

    UpdateSigner signer;
    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY2(signer.start(), qPrintable(signer.error())); }

    void keyForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("key"); // empty: refused
        QTest::newRow("bare key") << QString::fromLatin1(rfcKey.toBase64()) << rfcKey;
        QTest::newRow("public key PEM's line, blanks around")
            << QStringLiteral(" MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo= ")
            << rfcKey;
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("not Base64") << QStringLiteral("MCowBQYDK2VwAyEA*") << QByteArray();
        QTest::newRow("31 bytes") << QString::fromLatin1(rfcKey.left(31).toBase64())
                                  << QByteArray();
        QTest::newRow("another algorithm's key info")
            << QString::fromLatin1(
                   (QByteArray::fromHex("302a300506032b6571032100") + rfcKey).toBase64())
            << QByteArray();
    }

    void keyForms()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, key);
        const std::optional<QByteArray> got = ed25519PublicKey(text);
        QCOMPARE(got.has_value(), !key.isEmpty());
        if (got)
            QCOMPARE(*got, key);
    }

    void standardVector()
    {
        QVERIFY(verifyEd25519(rfcKey, QByteArrayView(), rfcSignature));
        QVERIFY(!verifyEd25519(rfcKey, "x", rfcSignature));
        QByteArray otherKey = rfcKey;
        otherKey[0] = char(otherKey[0] ^ 1);
        QVERIFY(!verifyEd25519(otherKey, QByteArrayView(), rfcSignature));
        QVERIFY(!verifyEd25519(rfcKey, QByteArrayView(), rfcSignature.left(63)));
    }

    void fileSignature_data()
    {
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<QString>("change"); // what happens after signing
        QTest::addColumn<int>("check");
        const QByteArray bytes = QByteArray("MZ installer \x00\x01\xff", 16).repeated(70000);
        QTest::newRow("signed") << bytes << "" << int(SignatureCheck::Valid);
        QTest::newRow("one byte of the installer changed")
            << bytes << "installer" << int(SignatureCheck::Invalid);
        QTest::newRow("installer cut short") << bytes << "cut" << int(SignatureCheck::Invalid);
        QTest::newRow("one bit of the signature changed")
            << bytes << "signature" << int(SignatureCheck::Invalid);
        QTest::newRow("signature with a line end added")
            << bytes << "longer" << int(SignatureCheck::Invalid);
        QTest::newRow("signature missing") << bytes << "missing" << int(SignatureCheck::Missing);
        QTest::newRow("another publisher's key") << bytes << "key" << int(SignatureCheck::Invalid);
    }

    void fileSignature()
    {
        QFETCH(QByteArray, installer);
        QFETCH(QString, change);
        QFETCH(int, check);
        QByteArray signature = signer.sign(installer);
        QVERIFY2(signature.size() == ed25519SignatureBytes, qPrintable(signer.error()));
        const std::optional<QByteArray> key = ed25519PublicKey(signer.publicKey());
        QVERIFY(key);
        QByteArray publicKey = *key;
        if (change == QLatin1String("installer"))
            installer[installer.size() / 2] = char(installer[installer.size() / 2] ^ 0x40);
        if (change == QLatin1String("cut"))
            installer.chop(1);
        if (change == QLatin1String("signature"))
            signature[10] = char(signature[10] ^ 1);
        if (change == QLatin1String("longer"))
            signature += '\n';
        if (change == QLatin1String("key"))
            publicKey = rfcKey;
        const QString installerPath = dir.filePath(QStringLiteral("setupozk.exe"));
        const QString signaturePath = dir.filePath(QStringLiteral("setupozk.sig"));
        writeFile(installerPath, installer);
        QFile::remove(signaturePath);
        if (change != QLatin1String("missing"))
            writeFile(signaturePath, signature);
        QCOMPARE(int(verifyFileSignature(publicKey, installerPath, signaturePath)), check);
    }
};

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "tst_updatesignature.moc"
