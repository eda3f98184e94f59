// Text from the database, the network and files reaches the screen as the
// text it is: the real message boxes and the tooltips never read it as markup
// (an <img> of a device file would have Qt read that device without end).
#include "PeakMemory.h"
#include "platform/PlainText.h"
#include "platform/WidgetMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

using namespace oz;
using oz::test::peakKiB;

namespace {

const QString deviceImage = QStringLiteral("Doklad <img src=\"/dev/zero\"> nenalezen!");

} // namespace

class TestPlainText : public QObject
{
    Q_OBJECT

    void texts()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("image of a device") << deviceImage;
        QTest::newRow("bold") << "<b>x</b>";
        QTest::newRow("entity") << "a &amp; b < c";
        QTest::newRow("qt tag and lines") << "<qt>first\nsecond";
        QTest::newRow("plain") << "Chyba připojení k SQL!";
    }

private slots:
    void messageBoxShowsTheTextAsItIs_data() { texts(); }
    void messageBoxShowsTheTextAsItIs()
    {
        QFETCH(QString, text);
        const qint64 peakBefore = peakKiB();
        QString shown;
        int textWidth = 0, neededWidth = 0;
        // The real box is modal; the test plays the person who reads it and
        // presses "OK".
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            reader.stop();
            box->grab(); // painted as a person would see it
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text() == text) {
                    shown = label->text();
                    textWidth = label->sizeHint().width();
                    neededWidth = label->fontMetrics().horizontalAdvance(text.split(u'\n').first());
                }
            box->button(QMessageBox::Ok)->click();
        });
        reader.start(10);
        WidgetMessageBox().show(QStringLiteral("Vorna05"), text, MessageBox::Icon::Stop);
        QCOMPARE(shown, text);
        // Every character takes its room: nothing was taken as a tag.
        QVERIFY2(textWidth >= neededWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(textWidth).arg(neededWidth)));
        QVERIFY2(peakKiB() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(peakKiB() - peakBefore)));
    }

    void modelessBoxShowsTheTextAsItIs_data() { texts(); }
    void modelessBoxShowsTheTextAsItIs()
    {
        QFETCH(QString, text);
        const qint64 peakBefore = peakKiB();
        auto handle = WidgetMessageBox().showModeless(QStringLiteral("Vorna05"), text,
                                                      MessageBox::Icon::Stop);
        QVERIFY(handle->isOpen());
        QLabel* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                box->grab();
                for (QLabel* label : box->findChildren<QLabel*>())
                    if (label->text() == text)
                        shown = label;
            }
        QVERIFY(shown);
        QVERIFY(shown->sizeHint().width() >=
                shown->fontMetrics().horizontalAdvance(text.split(u'\n').first()));
        handle.reset();
        QVERIFY2(peakKiB() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(peakKiB() - peakBefore)));
    }

    void toolTipShowsTheTextAsItIs_data() { texts(); }
    void toolTipShowsTheTextAsItIs()
    {
        QFETCH(QString, text);
        const QString tip = PlainText::forToolTip(text);
        // What a tooltip does with its text: markup when it looks like markup.
        QString shown = tip;
        if (Qt::mightBeRichText(tip)) {
            QTextDocument document;
            document.setHtml(tip);
            shown = document.toPlainText();
        }
        QCOMPARE(shown, text);
        if (!Qt::mightBeRichText(text))
            QCOMPARE(tip, text); // a plain text goes as it is
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
