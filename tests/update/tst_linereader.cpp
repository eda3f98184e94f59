// Cutting a byte stream into lines, whatever receives it arrives in.
#include "update/LineReader.h"

#include <QtTest>

using namespace oz;

namespace {

// Feeds input cut after `cut` bytes and collects every line and the final
// status.
QByteArrayList readAll(const QByteArray& input, qsizetype cut, qsizetype maxBytes, LineEnd end,
                       LineScan::Status& last)
{
    // Reads the stream in two pieces cut at `cut`. Each append is followed by draining every
    // complete line, so `last` ends as the status of the final next() call.
    LineReader reader(maxBytes, end);
    QByteArrayList lines;
    QByteArray line;
    for (const QByteArray& piece : {input.left(cut), input.mid(cut)}) {
        reader.append(piece);
        // next() is called until it stops returning Complete. A trailing partial line therefore
        // leaves `last` at NeedMore, and an over-long one at TooLong.
        while ((last = reader.next(line)) == LineScan::Complete)
            lines << line;
    }
    return lines;
}

} // namespace

class TestLineReader : public QObject
{
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<int>("status");
        const int lf = int(LineEnd::Lf), crlf = int(LineEnd::CrLf);
        // In Lf mode the CR stays part of the line. The trailing "c" has no LF, so it stays
        // pending and the final status is NeedMore.
        QTest::newRow("lf keeps the cr") << QByteArray("a\r\nb\nc") << lf
                                         << QByteArrayList{"a\r", "b"} << int(LineScan::NeedMore);
        // In CrLf mode a lone LF is data, so "a\nb" is one line.
        QTest::newRow("crlf ignores a lone lf")
            << QByteArray("a\nb\r\nc\r\n") << crlf << QByteArrayList{"a\nb", "c"}
            << int(LineScan::NeedMore);
        QTest::newRow("empty lines")
            << QByteArray("\n\n") << lf << QByteArrayList{"", ""} << int(LineScan::NeedMore);
        // The limit is 8 and counts the terminator: "1234567\n" is 8 bytes and passes, while
        // "12345678\n" is 9 and fails.
        QTest::newRow("line at the limit") << QByteArray("1234567\n") << lf
                                           << QByteArrayList{"1234567"} << int(LineScan::NeedMore);
        QTest::newRow("line over the limit")
            << QByteArray("12345678\n") << lf << QByteArrayList{} << int(LineScan::TooLong);
        // "1234567\r\n" has only 7 bytes of text but is 9 bytes with CR LF, so it also exceeds 8.
        QTest::newRow("crlf split at the limit")
            << QByteArray("1234567\r\n") << crlf << QByteArrayList{} << int(LineScan::TooLong);
    }

    void lines()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, end);
        QFETCH(QByteArrayList, lines);
        QFETCH(int, status);
        // Every cut point is tried, including an empty first or second piece, so the lines must
        // not depend on how the bytes arrive.
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            LineScan::Status last = LineScan::NeedMore;
            QCOMPARE(readAll(input, cut, 8, LineEnd(end), last), lines);
            QCOMPARE(int(last), status);
        }
    }

    void trimLineEndDropsEveryTrailingBreak()
    {
        // A whole run of trailing CR and LF bytes is removed, not just one CR LF. A bare "\r\n"
        // trims to empty.
        QCOMPARE(trimLineEnd("220 ok\r\r\n"), QByteArrayView("220 ok"));
        QCOMPARE(trimLineEnd("\r\n"), QByteArrayView(""));
    }

    void pendingKeepsWhatFollowsALine()
    {
        LineReader reader(100, LineEnd::Lf);
        reader.append("+OK\r\nbody bytes");
        QByteArray line;
        QCOMPARE(reader.next(line), LineScan::Complete);
        // In Lf mode the line taken is "+OK\r". The bytes after the LF come back unread through
        // takePending(), which empties the reader.
        QCOMPARE(reader.takePending(), QByteArray("body bytes"));
        QCOMPARE(reader.next(line), LineScan::NeedMore);
    }
};

QTEST_GUILESS_MAIN(TestLineReader)
#include "tst_linereader.moc"
