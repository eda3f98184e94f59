// Taking mail messages apart into subject and attachments.
#include "platform/SingleByteCharset.h"
#include "update/MailMessage.h"

#include <QtTest>

using namespace oz;

namespace {

// Parses a message written with "\n" line ends.
MailMessage parse(const QByteArray& text)
{
    // Splitting on '\n' after a final line end yields an empty last element. It is dropped so the
    // message does not gain an extra empty line.
    QByteArrayList owned = text.split('\n');
    if (text.endsWith('\n'))
        owned.removeLast();
    QList<QByteArrayView> lines;
    // The views point into `owned`, which stays alive until MailMessage::parse returns.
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
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("attachments");

        // The boundary is on a tab-folded continuation of Content-Type. The preamble, the epilogue
        // and the nameless text/plain part produce nothing. The two base64 lines join into one
        // content, "hello".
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
            << QStringLiteral("Setupv08 build") << QStringList{"setupozk.ver=hello"};

        // The only name is in Content-Disposition's filename, in single quotes that do not end up
        // in the saved name.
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
            << QStringLiteral("s") << QStringList{"setupozk.eee=%00%01%02binary"};

        // Adjacent encoded words join without the blank between them, and in the Q form "_" reads
        // as a space. The quoted-printable body joins "line one=" with the next line, turns hard
        // line ends into CR LF, and adds none after the last line.
        QTest::newRow("encoded words")
            << QByteArray(
                   "Subject: =?windows-1250?B?U2V0dXB2MDggc2VzdGF2ZW7t?= =?iso-8859-2?Q?a_b=3Dc?=\n"
                   "Content-Type: application/x-thing; name==?utf-8?Q?n=C3=A1zev.bin?=\n"
                   "Content-Transfer-Encoding: quoted-printable\n"
                   "\n"
                   "line one=\n"
                   " continued=3D\n"
                   "line two\n")
            << QString::fromUtf8("Setupv08 sestavenía b=c")
            << QStringList{QString::fromUtf8("název.bin=line one continued%3D%0D%0Aline two")};

        // The subject is cut at its first semicolon. A part with no name of its own is then named
        // after that cut subject.
        QTest::newRow("subject cut at semicolon names a nameless part")
            << QByteArray("Subject: Setupv08 build; part two\n"
                          "Content-Type: application/octet-stream\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "aGVsbG8=\n")
            << QStringLiteral("Setupv08 build") << QStringList{"Setupv08 build=hello"};

        // A uuencoded block in a plain body becomes an attachment named on its "begin" line. The
        // second "begin" line, with nothing after it but "Bye", gives none.
        QTest::newRow("uuencode in the body") << QByteArray("Subject: uu\n"
                                                            "\n"
                                                            "Here it is:\n"
                                                            "begin 644 cat.txt\n"
                                                            "#0V%T\n"
                                                            "`\n"
                                                            "end\n"
                                                            "begin 999 not-a-block\n"
                                                            "Bye\n")
                                              << QStringLiteral("uu") << QStringList{"cat.txt=Cat"};

        // From the alternative, only the nameless HTML part is kept, named after the subject plus
        // ".html"; the plain text is not. The message/rfc822 part is read as a mail of its own,
        // and its subject names the gif inside it.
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
            << QStringLiteral("outer")
            << QStringList{"outer.html=%3Cp%3Ex%3C%2Fp%3E", "inner mail.gif=hello"};

        // "photo v1.2" becomes "photo v1.jpeg": the text after the subject's last dot is replaced
        // by the part's subtype.
        QTest::newRow("nameless jpeg replaces the subject's extension")
            << QByteArray("Subject: photo v1.2\n"
                          "Content-Type: image/jpeg\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "aGVsbG8=\n")
            << QStringLiteral("photo v1.2") << QStringList{"photo v1.jpeg=hello"};

        // A text part with a name counts as an attachment. Its lines are joined with CR LF, with
        // no line end after the last, giving "a\r\nb".
        QTest::newRow("text with a name is an attachment without its final line end")
            << QByteArray("Subject: t\n"
                          "Content-Type: text/plain; name=readme.txt\n"
                          "\n"
                          "a\n"
                          "b\n")
            << QStringLiteral("t") << QStringList{"readme.txt=a%0D%0Ab"};

        // The blank line right after the boundary ends an empty header, so the Content-Type line
        // is body text. A part like that yields no attachment.
        QTest::newRow("part without a header")
            << QByteArray("Subject: s\n"
                          "Content-Type: multipart/mixed; boundary=q\n"
                          "\n"
                          "--q\n"
                          "\n"
                          "Content-Type: image/gif\n"
                          "--q--\n")
            << QStringLiteral("s") << QStringList{};

        // The x-uuencode transfer encoding decodes the begin/end block inside the part.
        QTest::newRow("x-uuencode part")
            << QByteArray("Subject: s\n"
                          "Content-Type: application/octet-stream; name=c.bin\n"
                          "Content-Transfer-Encoding: x-uuencode\n"
                          "\n"
                          "begin 600 c.bin\n"
                          "#0V%T\n"
                          "end\n")
            << QStringLiteral("s") << QStringList{"c.bin=Cat"};

        // Base64 ends at its padding; what follows in the part is not data.
        const QByteArray oneBase64Part = "Subject: s\n"
                                         "Content-Type: application/octet-stream; name=v.ver\n"
                                         "Content-Transfer-Encoding: base64\n"
                                         "\n";
        // The line after the padded "aGk=" is ignored, so only "hi" is kept.
        QTest::newRow("base64: padding ends the part")
            << QByteArray(oneBase64Part + "aGk=\nQUJD\n") << QStringLiteral("s")
            << QStringList{"v.ver=hi"};
        // Padding in mid-line also ends the data. The rest of that line is dropped.
        QTest::newRow("base64: padding in mid-line")
            << QByteArray(oneBase64Part + "aGk=QUJD\n") << QStringLiteral("s")
            << QStringList{"v.ver=hi"};
        // Double padding ends one byte into the group, leaving "h".
        QTest::newRow("base64: double padding") << QByteArray(oneBase64Part + "aA==\nQUJD\n")
                                                << QStringLiteral("s") << QStringList{"v.ver=h"};
        // A signature line and footer after the padded data are not decoded.
        QTest::newRow("base64: a list's footer after the data")
            << QByteArray(oneBase64Part + "MjAyNA==\n"
                                          "-- \n"
                                          "Mailing list footer: https://lists.example.cz/\n")
            << QStringLiteral("s") << QStringList{"v.ver=2024"};
        // A '=' after only one character of a group cannot be padding, so it is skipped. "a=Gk="
        // reads as "aGk=", which is "hi".
        QTest::newRow("base64: a = where no padding can be is skipped")
            << QByteArray(oneBase64Part + "a=Gk=\n") << QStringLiteral("s")
            << QStringList{"v.ver=hi"};

        // Names as RFC 2231 writes them.
        const QByteArray nameless = "Subject: s\n"
                                    "Content-Transfer-Encoding: base64\n";
        // The extended filename is on a folded line and is percent-decoded as UTF-8.
        QTest::newRow("rfc 2231: filename* in utf-8")
            << QByteArray(nameless + "Content-Disposition: attachment;\n"
                                     " filename*=utf-8''zbo%C5%BE%C3%AD.txt\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{QString::fromUtf8("zboží.txt=hi")};
        // The language between the quotes is skipped, and the bytes are decoded in ISO-8859-2.
        QTest::newRow("rfc 2231: name* in iso-8859-2 with a language")
            << QByteArray(nameless + "Content-Type: application/octet-stream;"
                                     " name*=ISO-8859-2'cs'%BElu%BBou%E8k%FD.ver\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{QString::fromUtf8("žluťoučký.ver=hi")};
        // The charset is named only in section 0, and section 1 is decoded with it. The %20
        // escapes become blanks.
        QTest::newRow("rfc 2231: encoded sections")
            << QByteArray(nameless + "Content-Disposition: attachment;\n"
                                     " filename*0*=windows-1250''%E8%E1st%20jedna;\n"
                                     " filename*1*=%20a%20dv%EC.exe\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{QString::fromUtf8("část jedna a dvě.exe=hi")};
        // Sections are ordered by number, not by position. The plain section 2 is taken as
        // written, and encoded section 1 uses section 0's UTF-8.
        QTest::newRow("rfc 2231: sections out of order, plain and encoded")
            << QByteArray(nameless + "Content-Disposition: attachment; filename*2=\"c.ver\";"
                                     " filename*1*=%C5%A1; filename*0*=utf-8''a\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{QString::fromUtf8("ašc.ver=hi")};
        // Plain quoted sections are joined without their quotes.
        QTest::newRow("rfc 2231: plain sections")
            << QByteArray(nameless + "Content-Disposition: attachment; filename*0=\"long name\";"
                                     " filename*1=\" of a file.ver\"\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{"long name of a file.ver=hi"};
        // With no section 1, joining stops after section 0, so ".exe" is not appended.
        QTest::newRow("rfc 2231: sections end at the first gap")
            << QByteArray(nameless + "Content-Disposition: attachment; filename*0=a.ver;"
                                     " filename*2=.exe\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{"a.ver=hi"};
        // A plain filename wins over filename* even when it comes later in the same header.
        QTest::newRow("rfc 2231: the plain parameter wins")
            << QByteArray(nameless + "Content-Disposition: attachment; filename*=utf-8''b.ver;"
                                     " filename=\"a.ver\"\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{"a.ver=hi"};
        // Across headers, name* in Content-Type is chosen over a plain filename in
        // Content-Disposition.
        QTest::newRow("rfc 2231: name* before a plain filename")
            << QByteArray(nameless + "Content-Type: application/octet-stream; name*=''b.ver\n"
                                     "Content-Disposition: attachment; filename=a.ver\n"
                                     "\n"
                                     "aGk=\n")
            << QStringLiteral("s") << QStringList{"b.ver=hi"};
        // An extended filename alone makes a text/plain part an attachment.
        QTest::newRow("rfc 2231: a text part with an extended name is an attachment")
            << QByteArray("Subject: s\n"
                          "Content-Type: text/plain; charset=utf-8\n"
                          "Content-Disposition: attachment; filename*=utf-8''pozn%C3%A1mka.txt\n"
                          "\n"
                          "x\n")
            << QStringLiteral("s") << QStringList{QString::fromUtf8("poznámka.txt=x")};

        // Encoded words in their own character set.
        const QByteArray body = "Content-Type: application/octet-stream\n"
                                "Content-Transfer-Encoding: base64\n"
                                "\n"
                                "aGk=\n";
        QTest::newRow("charset: utf-8 subject")
            << QByteArray("Subject: =?utf-8?Q?zbo=C5=BE=C3=AD?=\n" + body)
            << QString::fromUtf8("zboží") << QStringList{QString::fromUtf8("zboží=hi")};
        QTest::newRow("charset: iso-8859-2 subject")
            << QByteArray("Subject: =?ISO-8859-2?B?emJvvu0=?=\n" + body)
            << QString::fromUtf8("zboží") << QStringList{QString::fromUtf8("zboží=hi")};
        QTest::newRow("charset: windows-1250 subject")
            << QByteArray("Subject: =?windows-1250?Q?zbo=9E=ED?=\n" + body)
            << QString::fromUtf8("zboží") << QStringList{QString::fromUtf8("zboží=hi")};
        QTest::newRow("charset: koi8-r subject")
            << QByteArray("Subject: =?koi8-r?Q?=F6=D5=CB?=\n" + body) << QString::fromUtf8("Жук")
            << QStringList{QString::fromUtf8("Жук=hi")};
        // A charset named "cp" plus a number is resolved as that code page.
        QTest::newRow("charset: a code page by its number")
            << QByteArray("Subject: =?cp1251?Q?=CF=F0=E8?=\n" + body) << QString::fromUtf8("При")
            << QStringList{QString::fromUtf8("При=hi")};
        // A charset that is not recognised is decoded as windows-1250, giving the same text as the
        // windows-1250 row.
        QTest::newRow("charset: unknown read as windows-1250")
            << QByteArray("Subject: =?x-unknown?Q?zbo=9E=ED?=\n" + body)
            << QString::fromUtf8("zboží") << QStringList{QString::fromUtf8("zboží=hi")};
        // The bytes of both UTF-8 words are joined before decoding, so the character split between
        // them comes out whole. The blank before "a", after the last word, is kept.
        QTest::newRow("charset: a character split between two words")
            << QByteArray("Subject: =?utf-8?B?emJvxQ==?= =?utf-8?B?vsOt?= a\n" + body)
            << QString::fromUtf8("zboží a") << QStringList{QString::fromUtf8("zboží a=hi")};
        // Words in different charsets are each decoded with their own set and then joined.
        QTest::newRow("charset: words of two sets side by side")
            << QByteArray("Subject: =?utf-8?Q?=C5=BE?= =?iso-8859-2?Q?=BE?=\n" + body)
            << QString::fromUtf8("žž") << QStringList{QString::fromUtf8("žž=hi")};
        // An encoded word inside quotes in a name parameter is still decoded.
        QTest::newRow("charset: utf-8 name in quotes")
            << QByteArray("Subject: s\n"
                          "Content-Type: application/octet-stream;"
                          " name=\"=?UTF-8?B?xI1pc3RpxI0uZXhl?=\"\n"
                          "Content-Transfer-Encoding: base64\n"
                          "\n"
                          "aGk=\n")
            << QStringLiteral("s") << QStringList{QString::fromUtf8("čistič.exe=hi")};
    }

    void parts()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, subject);
        QFETCH(QStringList, attachments);
        // Subject and attachments are compared after parsing; the content is compared through its
        // percent-encoded form.
        const MailMessage m = parse(message);
        QCOMPARE(m.subject, subject);
        QCOMPARE(described(m), attachments);
    }

    // Each row puts one name parameter into the same single-part message. A name that cleans to
    // nothing usable falls back to the subject "Setup safe".
    void unsafeNames_data()
    {
        QTest::addColumn<QByteArray>("parameter");
        QTest::addColumn<QString>("saved");
        // Slashes are removed but the dots are kept, so "../../x/evil.exe" becomes
        // "....xevil.exe".
        QTest::newRow("path") << QByteArray("name=\"../../x/evil.exe\"")
                              << QStringLiteral("....xevil.exe");
        // The colon and backslashes are removed.
        QTest::newRow("windows path")
            << QByteArray("name=\"C:\\Windows\\a.exe\"") << QStringLiteral("CWindowsa.exe");
        QTest::newRow("reserved characters")
            << QByteArray("name=\"a*b?c\\d<e>f|g\"") << QStringLiteral("abcdefg");
        QTest::newRow("control characters") << QByteArray("name=\"a\x01\x1f"
                                                          "b\"")
                                            << QStringLiteral("ab");
        // A name of only ".." falls back to the subject, unlike the row above where the dots sit
        // inside a longer name.
        QTest::newRow("dot dot") << QByteArray("name=\"..\"") << QStringLiteral("Setup safe");
        QTest::newRow("only separators")
            << QByteArray("name=\"///\"") << QStringLiteral("Setup safe");
        // The cleaning applies after the encoded word is decoded, so escaped separators are
        // removed too.
        QTest::newRow("encoded word path") << QByteArray("name=\"=?utf-8?Q?C:=5Cx=2F..=2Fa.exe?=\"")
                                           << QStringLiteral("Cx..a.exe");
        QTest::newRow("rfc 2231 path")
            << QByteArray("name*=utf-8''..%2F..%2Fx%2Fevil.exe") << QStringLiteral("....xevil.exe");
        // Percent-decoded control bytes, including CR, LF, DEL and NUL, are removed.
        QTest::newRow("rfc 2231 control characters")
            << QByteArray("name*=utf-8''a%01%0D%0A%7Fb%00") << QStringLiteral("ab");
        // The C1 controls U+0085 and U+009B, written in UTF-8, are removed too.
        QTest::newRow("rfc 2231 c1 control characters")
            << QByteArray("name*=utf-8''a%C2%85%C2%9Bb") << QStringLiteral("ab");
        QTest::newRow("rfc 2231 dot dot")
            << QByteArray("name*=''%2E%2E") << QStringLiteral("Setup safe");
        // The sections are joined before cleaning, so "/" and "\" together leave nothing, and the
        // subject is used.
        QTest::newRow("rfc 2231 sections of separators")
            << QByteArray("name*0*=utf-8''%2F; name*1*=%5C") << QStringLiteral("Setup safe");
    }

    void unsafeNames()
    {
        QFETCH(QByteArray, parameter);
        QFETCH(QString, saved);
        // The subject is "Setup safe" so that fallback names can be told apart from cleaned ones.
        const MailMessage m = parse("Subject: Setup safe\n"
                                    "Content-Type: application/octet-stream; " +
                                    parameter +
                                    "\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "aGVsbG8=\n");
        QCOMPARE(m.attachments.size(), 1);
        QCOMPARE(m.attachments[0].fileName, saved);
    }

    // However many encoded words a header leaves open, it is read in one
    // pass. Read twice over, these texts would take hours.
    void unclosedEncodedWordsTakeOnePass_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("text");
        // 1.8 MB of "=?a?b?" that no "?=" ever closes.
        const QByteArray open = QByteArray("=?a?b?x").repeated(1 << 18);
        QTest::newRow("subject") << QByteArray("Content-Type: image/gif\nSubject: ") << open;
        QTest::newRow("name") << QByteArray("Content-Type: application/x-y; name=") << open;
        QTest::newRow("rfc 2231 sections")
            << QByteArray("Content-Type: application/x-y; name*0=") << open;
    }
    void unclosedEncodedWordsTakeOnePass()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, text);
        // The parse is not interrupted. The deadline is only checked after it returns, so a slow
        // parse fails the test rather than hanging it.
        QDeadlineTimer deadline(std::chrono::seconds(60));
        const MailMessage m = parse(header + text +
                                    "\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "aGk=\n");
        QVERIFY2(!deadline.hasExpired(), "the header was read more than once");
        QCOMPARE(m.attachments.size(), 1);
        // Unclosed words are kept as literal text. The input is all ASCII, so Latin-1 reads it
        // unchanged.
        const QString asIs = QString::fromLatin1(text);
        if (header.contains("Subject"))
            QCOMPARE(m.subject, asIs);
        else
            QCOMPARE(m.attachments[0].fileName, safeFileName(asIs));
    }

    // The table of ISO-8859-2 against the system's own converter.
    void iso8859_2MatchesThePlatform()
    {
        // The platform's table must exist for ISO-8859-2. Indexing it by a byte gives the code
        // unit that byte maps to.
        const std::optional<SingleByteTable> system = singleByteTable("ISO-8859-2");
        QVERIFY(system);
        // The array starts uninitialized, but the loop sets all 256 bytes before use.
        QByteArray all(256, Qt::Uninitialized);
        QString expected;
        for (int b = 0; b < 256; ++b) {
            all[b] = char(b);
            expected.append(QChar((*system)[b]));
        }
        QCOMPARE(decodeCharset("iso-8859-2", all), expected);
        // "latin2" must decode through the same table as "iso-8859-2".
        QCOMPARE(decodeCharset("latin2", all), expected);
    }

    void nameFromNothingAtAll()
    {
        // With no subject and no name, the attachment is named by the type's extension alone.
        const MailMessage m = parse("Content-Type: image/gif\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "aGVsbG8=\n");
        QCOMPARE(m.attachments.size(), 1);
        QCOMPARE(m.attachments[0].fileName, QStringLiteral(".gif"));
    }

    // A gif sits under 500 layers of message/rfc822. The test expects no attachment from it, so
    // nesting that deep is not followed to the end.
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
