// The report form's print preview, driven without a user.
#include "Recorders.h"
#include "platform/Error.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace oz;

namespace {

// Rows numbered from 1000, all selected or all not; 15 selected rows fill exactly one page and 16
// need two.
QVector<NoticeRow> rows(int count, bool selected = true)
{
    QVector<NoticeRow> list;
    for (int i = 0; i < count; ++i) {
        NoticeRow r;
        r.znazevm = QStringLiteral("Faktura");
        r.doklad = QString::number(1000 + i);
        r.ztypdokladu = QStringLiteral("5");
        r.odeslano = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        r.selected = selected;
        list.append(r);
    }
    return list;
}

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The clock handed to every ReportPreview the tests build.
    test::MockClock m_clock;

    // Runs `look` on the preview once it is up, then closes it; stops with
    // the returned timer.
    static std::unique_ptr<QTimer> whenShown(const std::function<void(QPrintPreviewDialog*)>& look)
    {
        // preview() blocks in the dialog's own event loop, so the dialog can only be reached from
        // a timer checking every 50 ms for the active modal widget.
        auto poll = std::make_unique<QTimer>();
        QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [timer = poll.get(), look] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before look runs, so the dialog is handled once; reject then ends the modal
            // loop and lets preview() return.
            timer->stop();
            look(dialog);
            dialog->reject();
        });
        poll->start(50);
        return poll;
    }

private slots:
    void previewShowsTheSelectedRows_data()
    {
        QTest::addColumn<QVector<NoticeRow>>("list");
        QTest::addColumn<int>("pages");
        QTest::newRow("nothing selected") << rows(3, false) << 1;
        QTest::newRow("one page") << rows(15) << 1;
        QTest::newRow("two pages") << rows(16) << 2;
    }

    void previewShowsTheSelectedRows()
    {
        QFETCH(QVector<NoticeRow>, list);
        QFETCH(int, pages);
        // The test keeps the returned timer in closer for the whole call; destroying it would stop
        // the polling and leave the dialog open.
        ReportPreview form(m_dir.path() + u'/', m_clock);
        int shownPages = -1;
        QString name;
        const auto closer = whenShown([&](QPrintPreviewDialog* dialog) {
            auto* view = dialog->findChild<QPrintPreviewWidget*>();
            shownPages = view ? view->pageCount() : -2;
            name = dialog->objectName();
        });
        form.preview(list);
        QCOMPARE(shownPages, pages);
        QCOMPARE(name, QStringLiteral("TForm4"));
        // The report receives every row given, selected or not; only the printed pages leave the
        // unselected ones out.
        QCOMPARE(form.report().rows().size(), list.size());
    }

    void renderingErrorClosesThePreviewAndIsRaised()
    {
        // A folder that does not exist, so rendering fails; the error is expected to name
        // _gck.bmp.
        ReportPreview form(m_dir.path() + QStringLiteral("/missing/"), m_clock);
        // Only a preview that failed to close by itself gets here.
        bool leftOpen = false;
        const auto closer = whenShown([&](QPrintPreviewDialog*) { leftOpen = true; });
        try {
            form.preview(rows(2));
            QFAIL("no error raised");
        } catch (const Error& e) {
            QVERIFY2(e.text().contains(QStringLiteral("_gck.bmp")), qPrintable(e.text()));
        }
        QVERIFY(!leftOpen);
    }
};

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
