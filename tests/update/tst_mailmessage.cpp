// Taking mail messages apart into subject and attachments.
#include "update/MailMessage.h"

#include <QtTest>

using namespace oz;

namespace {

// Parses a message written with "\n" line ends.
MailMessage parse(const QByteArray& text)
{
    QByteArrayList owned = text.split('\n');
    if (text.endsWith('\n'))
        owned.removeLast();
    QList<QByteArrayView> lines;
    for (const QByteArray& l : owned)
        lines << l;
    return MailMessage::parse(lines);
}

// "name=content" per attachment.
QStringList described(const MailMessage& m)
{
    QStringList out;
    for (const MailAttachment& a : m.attachments)
        out << a.fileName + u'=' + QString::fromLatin1(a.content.toPercentEncoding(" .-_"));
    return out;
}

} // namespace

class TestMailMessage : public QObject
{
    Q_OBJECT
private slots:
    void parts_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QStringList>("attachments");

        QTest::newRow("folded content type")
            << QByteArray("Subject: Setupv08 build\n"
                          "Content-Type: multipart/mixed;\n"
                          "\tboundary=\"XYZ\"\n"
                          "\n"
                          "preamble\n"
                          "--XYZ\n"
                          "Content-Type: text/plain\n"
                          "\n"
                          "just text\n"
                          "--XYZ\n"
                          "Content-Type: application/octet-stream; name=\"setupozk.ver\"\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "aGVs\n"
                          "bG8=\n"
                          "--XYZ--\n"
                          "epilogue\n")
            << QByteArray("Setupv08 build") << QStringList{"setupozk.ver=hello"};

        QTest::newRow("filename only in content disposition")
            << QByteArray("Subject: s\n"
                          "Content-Type: multipart/mixed; boundary=b1\n"
                          "\n"
                          "--b1\n"
                          "Content-Type: application/octet-stream\n"
                          "Content-Disposition: attachment; filename='setupozk.eee'\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "AAECYmluYXJ5\n"
                          "--b1--\n")
            << QByteArray("s") << QStringList{"setupozk.eee=%00%01%02binary"};

        QTest::newRow("encoded words")
            << QByteArray(
                   "Subject: =?windows-1250?B?U2V0dXB2MDggc2VzdGF2ZW7t?= =?iso-8859-2?Q?a_b=3Dc?=\n"
                   "Content-Type: application/x-thing; name==?utf-8?Q?n=C3=A1zev.bin?=\n"
                   "Content-Transfer-Encoding: quoted-printable\n"
                   "\n"
                   "line one=\n"
                   " continued=3D\n"
                   "line two\n")
            << QByteArray("Setupv08 sestaven\xed"
                          "a b=c")
            << QStringList{QString::fromUtf8("nĂˇzev.bin=line one continued%3D%0D%0Aline two")};

        QTest::newRow("subject cut at semicolon names a nameless part")
            << QByteArray("Subject: Setupv08 build; part two\n"
                          "Content-Type: application/octet-stream\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "aGVsbG8=\n")
            << QByteArray("Setupv08 build") << QStringList{"Setupv08 build=hello"};

        QTest::newRow("uuencode in the body") << QByteArray("Subject: uu\n"
                                                            "\n"
                                                            "Here it is:\n"
                                                            "begin 644 cat.txt\n"
                                                            "#0V%T\n"
                                                            "`\n"
                                                            "end\n"
                                                            "begin 999 not-a-block\n"
                                                            "Bye\n")
                                              << QByteArray("uu") << QStringList{"cat.txt=Cat"};

        QTest::newRow("nested multipart and message/rfc822")
            << QByteArray("Subject: outer\n"
                          "Content-Type: multipart/mixed; boundary=\"outer\"\n"
                          "\n"
                          "--outer\n"
                          "Content-Type: multipart/alternative; boundary=inner\n"
                          "\n"
                          "--inner\n"
                          "Content-Type: text/plain\n"
                          "\n"
                          "plain\n"
                          "--inner\n"
                          "Content-Type: text/html\n"
                          "\n"
                          "<p>x</p>\n"
                          "--inner--\n"
                          "--outer\n"
                          "Content-Type: message/rfc822\n"
                          "\n"
                          "Subject: inner mail\n"
                          "Content-Type: image/gif\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "aGVsbG8=\n"
                          "--outer--\n")
            << QByteArray("outer")
            << QStringList{"outer.html=%3Cp%3Ex%3C%2Fp%3E", "inner mail.gif=hello"};

        QTest::newRow("nameless jpeg replaces the subject's extension")
            << QByteArray("Subject: photo v1.2\n"
                          "Content-Type: image/jpeg\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "aGVsbG8=\n")
            << QByteArray("photo v1.2") << QStringList{"photo v1.jpeg=hello"};

        QTest::newRow("text with a name is an attachment without its final line end")
            << QByteArray("Subject: t\n"
                          "Content-Type: text/plain; name=readme.txt\n"
                          "\n"
                          "a\n"
                          "b\n")
            << QByteArray("t") << QStringList{"readme.txt=a%0D%0Ab"};

        QTest::newRow("part without a header")
            << QByteArray("Subject: s\n"
                          "Content-Type: multipart/mixed; boundary=q\n"
                          "\n"
                          "--q\n"
                          "\n"
                          "Content-Type: image/gif\n"
                          "--q--\n")
            << QByteArray("s") << QStringList{};

        QTest::newRow("x-uuencode part")
            << QByteArray("Subject: s\n"
                          "Content-Type: application/octet-stream; name=c.bin\n"
                          "Content-Transfer-Encoding: x-uuencode\n"
                          "\n"
                          "begin 600 c.bin\n"
                          "#0V%T\n"
                          "end\n")
            << QByteArray("s") << QStringList{"c.bin=Cat"};
    }

    void parts()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, subject);
        QFETCH(QStringList, attachments);
        const MailMessage m = parse(message);
        QCOMPARE(m.subject, subject);
        QCOMPARE(described(m), attachments);
    }

    void unsafeNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("path") << QByteArray("../../x/evil.exe") << QStringLiteral("....xevil.exe");
        QTest::newRow("windows path")
            << QByteArray("C:\\Windows\\a.exe") << QStringLiteral("CWindowsa.exe");
        QTest::newRow("reserved characters")
            << QByteArray("a*b?c\\d<e>f|g") << QStringLiteral("abcdefg");
        QTest::newRow("control characters") << QByteArray("a\x01\x1f"
                                                          "b")
                                            << QStringLiteral("ab");
        QTest::newRow("dot dot") << QByteArray("..") << QStringLiteral("Setup safe");
        QTest::newRow("only separators") << QByteArray("///") << QStringLiteral("Setup safe");
    }

    void unsafeNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, saved);
        const MailMessage m = parse("Subject: Setup safe\n"
                                    "Content-Type: application/octet-stream; name=\"" +
                                    name +
                                    "\"\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "aGVsbG8=\n");
        QCOMPARE(m.attachments.size(), 1);
        QCOMPARE(m.attachments[0].fileName, saved);
    }

    void nameFromNothingAtAll()
    {
        const MailMessage m = parse("Content-Type: image/gif\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "aGVsbG8=\n");
        QCOMPARE(m.attachments.size(), 1);
        QCOMPARE(m.attachments[0].fileName, QStringLiteral(".gif"));
    }

    void deepNestingStaysBounded()
    {
        QByteArray text = "Subject: deep\n";
        for (int i = 0; i < 500; ++i)
            text += "Content-Type: message/rfc822\n\n";
        text += "Content-Type: image/gif\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n";
        const MailMessage m = parse(text);
        QVERIFY(m.attachments.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
