// Reading HTTP response headers from whatever pieces they arrive in.
#include "update/HttpHeaderReader.h"

#include <QtTest>

using namespace oz;

namespace {

// Holds what read() saw after its last feed. This includes the head even when the result is not
// Complete.
struct Outcome
{
    // The result of the last feed() call read() made.
    HttpHeaderReader::Result result;
    // This is the sum of the bytes each feed() reported as consumed. For a Complete header, it is
    // the offset in the input where the body starts.
    qsizetype bodyStart; // bytes of the input taken by the header
    // The head is taken from the reader after feeding stops, so partly read headers show what was
    // parsed so far.
    HttpResponseHead head;
};

// Feeds the input as it would come from two receives, cut after `cut` bytes.
Outcome read(const QByteArray& input, qsizetype cut)
{
    // A fresh reader per call, so no state carries over between the cut positions a test tries.
    HttpHeaderReader reader;
    // Holds the bytes the reader has not consumed yet, plus each new piece.
    QByteArray buffer;
    qsizetype taken = 0;
    // Starts as NeedMore so that an empty input loop would still report "need more".
    HttpHeaderReader::Result r = HttpHeaderReader::Result::NeedMore;
    // There are exactly two pieces. Cut 0 makes the first one empty, and cut == size makes the
    // second one empty.
    for (const QByteArray& piece : {input.left(cut), input.mid(cut)}) {
        buffer += piece;
        qsizetype consumed = 0;
        // feed() sees the whole pending buffer and reports through `consumed` how many leading
        // bytes it took.
        r = reader.feed(buffer, consumed);
        // Dropping the consumed bytes keeps the buffer starting where the reader stopped, so the
        // next feed sees only new, untaken bytes.
        buffer.remove(0, consumed);
        // Accumulating `consumed` over both feeds gives the header length across the split. For
        // example, a cut inside the status line takes 0 first and everything up to the body
        // second.
        taken += consumed;
        // Once the reader reports Complete or an error, the second piece is not fed, so body bytes
        // never count as taken.
        if (r != HttpHeaderReader::Result::NeedMore)
            break;
    }
    return {r, taken, reader.head()};
}

} // namespace

class TestHttpHeaderReader : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the input and the expected result, the bytes taken for the header, and the
    // parsed status, reason, location and length. header() feeds every row split at every possible
    // point.
    void header_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("bodyStart");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<qint64>("length");
        // The result is stored as an int because the column is declared int. header() converts the
        // reader's result the same way before comparing.
        const int complete = int(HttpHeaderReader::Result::Complete);
        const int needMore = int(HttpHeaderReader::Result::NeedMore);
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
                              "Content-Type: text/plain\r\n\r\nhello";
        // For a complete header, the bytes taken end just after the empty line, so the body begins
        // at the index of "hello".
        QTest::newRow("ok") << ok << complete << int(ok.indexOf("hello")) << 200 << QByteArray("OK")
                            << QByteArray() << qint64(5);
        // This uses bare LF line ends, a lower-case header name and three blanks after the colon.
        // The expected location has the blanks trimmed. With no Content-Length, the length stays
        // -1.
        const QByteArray moved = "HTTP/1.0 302 Found\nlocation:   /new/place\n\n";
        QTest::newRow("relocation, lf only, blanks after the colon")
            << moved << complete << int(moved.size()) << 302 << QByteArray("Found")
            << QByteArray("/new/place") << qint64(-1);
        const QByteArray html = "<html><body>x</body></html>\r\n";
        // Input that does not open with a status line counts as Complete with 0 bytes taken and
        // status 0, so all of it is left as body. The "<HTML>" row below shows this holds for 6
        // bytes without any line end.
        QTest::newRow("no header")
            << html << complete << 0 << 0 << QByteArray() << QByteArray() << qint64(-1);
        QTest::newRow("HTML in capitals") << QByteArray("<HTML>") << complete << 0 << 0
                                          << QByteArray() << QByteArray() << qint64(-1);
        // With no empty line yet, the result stays NeedMore. The status and reason are already
        // filled in from the first line. bodyStart is not checked for this row.
        QTest::newRow("unfinished") << QByteArray("HTTP/1.1 200 OK\r\nX: y\r\n") << needMore << 0
                                    << 200 << QByteArray("OK") << QByteArray() << qint64(-1);
        // Expected head values: the status is -1 when no number follows the version, and the
        // reason stays empty. 16 is the whole input: "HTTP/1.1 abc" is 12 bytes plus two CR LF
        // pairs.
        QTest::newRow("status without a number")
            << QByteArray("HTTP/1.1 abc\r\n\r\n") << complete << 16 << -1 << QByteArray()
            << QByteArray() << qint64(-1);
        // 47 is 24 bytes of status line, 21 of "Content-Length: 12x\r\n" and the closing 2. A
        // length with trailing non-digits leaves contentLength at -1.
        QTest::newRow("length not a number")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 12x\r\n\r\n") << complete << 47
            << 404 << QByteArray("Not Found") << QByteArray() << qint64(-1);
    }

    void header()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, result);
        QFETCH(int, bodyStart);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, location);
        QFETCH(qint64, length);
        // Every cut from 0 to size is tried. Cut 0 feeds an empty first piece and cut == size an
        // empty second one, so the result must not depend on where the receive boundary falls.
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            const Outcome o = read(input, cut);
            QCOMPARE(int(o.result), result);
            // bodyStart is only meaningful once the header is complete, so it is compared for
            // Complete only.
            if (o.result == HttpHeaderReader::Result::Complete)
                QCOMPARE(o.bodyStart, qsizetype(bodyStart));
            QCOMPARE(o.head.status, status);
            QCOMPARE(o.head.reason, reason);
            QCOMPARE(o.head.location, location);
            // The relocation flag is expected to be set exactly when a location was read.
            QCOMPARE(o.head.relocation, !location.isEmpty());
            QCOMPARE(o.head.contentLength, length);
        }
    }

    // The limit on one header line; the row names give the line length the reader sees.
    void lineLimit_data()
    {
        QTest::addColumn<int>("valueLength");
        QTest::addColumn<bool>("tooLong");
        // "X: " and the value make a line of valueLength + 3 bytes.
        QTest::newRow("8192 bytes") << 8189 << false;
        QTest::newRow("8193 bytes") << 8190 << true;
    }

    void lineLimit()
    {
        QFETCH(int, valueLength);
        QFETCH(bool, tooLong);
        // The value line ends in a bare LF and the header closes with CR LF. The line therefore
        // measures valueLength + 3 without its terminator: 8189 gives 8192 and 8190 gives 8193.
        const QByteArray input = "HTTP/1.0 200 OK\r\nX: " + QByteArray(valueLength, 'v') + "\n\r\n";
        // A cut at size puts the whole input into the first feed, with an empty second piece.
        const Outcome o = read(input, input.size());
        QCOMPARE(o.result == HttpHeaderReader::Result::LineTooLong, tooLong);
    }

    // The limit on the header as a whole. Each added line is 8005 bytes, well under the
    // single-line limit.
    void headerLimit_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("tooLarge");
        // 17 status bytes, lines of 8000 "v" with "X: " and CR LF, and the
        // closing CR LF: the ninth line of values passes 64 KiB.
        QTest::newRow("8 long lines, under 64 KiB") << 8 << false;
        QTest::newRow("9 long lines, over 64 KiB") << 9 << true;
    }

    // Eight lines give 17 + 8 × 8005 + 2 = 64059 bytes and nine give 72064. 64 KiB, 65536, lies
    // between the two.
    void headerLimit()
    {
        QFETCH(int, lines);
        QFETCH(bool, tooLarge);
        QByteArray input = "HTTP/1.0 200 OK\r\n";
        for (int i = 0; i < lines; ++i)
            input += "X: " + QByteArray(8000, 'v') + "\r\n";
        input += "\r\nbody";
        // Cut 0, a cut at 40000 (inside the fifth value line, which spans bytes 32037 to 40042),
        // and no cut. This checks that the size limit holds across receives.
        for (const qsizetype cut : {qsizetype(0), qsizetype(40000), input.size()}) {
            const Outcome o = read(input, cut);
            QCOMPARE(o.result == HttpHeaderReader::Result::TooLarge, tooLarge);
            // Under the limit, the result must be Complete, not merely some result other than
            // TooLarge.
            if (!tooLarge)
                QCOMPARE(o.result, HttpHeaderReader::Result::Complete);
        }
    }

    // The header sits exactly at maxHeaderBytes, which must pass. One extra byte must fail.
    void headerOfExactlyTheLimit()
    {
        // Lines fill 65536 bytes, the empty line included.
        QByteArray input = "HTTP/1.0 200 OK\r\n";
        for (int i = 0; i < 8; ++i)
            input += "X: " + QByteArray(8000, 'v') + "\r\n";
        // After eight lines the input is 64057 bytes. Keeping 2 for the final empty line leaves
        // rest = 65536 - 64057 - 2 = 1477 for the Y line with its CR LF.
        const qsizetype rest = HttpHeaderReader::maxHeaderBytes - input.size() - 2;
        // rest - 5 removes "Y: " and the line's own CR LF, so the 1472 bytes of 'w' make the Y
        // line plus the empty line exactly 1479 bytes.
        input += "Y: " + QByteArray(rest - 5, 'w') + "\r\n\r\n";
        QCOMPARE(input.size(), HttpHeaderReader::maxHeaderBytes);
        QCOMPARE(read(input, input.size()).result, HttpHeaderReader::Result::Complete);
        // Offset 20 is just after the first "X: ", so one more 'v' lengthens only a value line.
        // That line reaches 8004 bytes, still under the line limit, while the header reaches
        // 65537.
        input.insert(20, 'v');
        QCOMPARE(read(input, input.size()).result, HttpHeaderReader::Result::TooLarge);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestHttpHeaderReader)
#include "tst_httpheaderreader.moc"
