/*
 * Runs the same preview as ReportPreview, but without setting an object name on the dialog. Rows
 * go to m_quickRep1, the page is set up on a high-resolution printer, and each paintRequested
 * prints the report with the clock's current time. A rendering Error is kept, the dialog is
 * rejected by a queued call, and the error is rethrown after exec.
 */
#include "report/TForm4.h"

#include "platform/Clock.h"
#include "platform/Error.h"

#include "platform/QtTexts.h"
#include "platform/Taskbar.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <optional>

namespace oz {

TForm4::TForm4(QString appDir, const Clock& clock, QWidget* parent)
    : m_quickRep1(std::move(appDir)), m_clock(clock), m_parent(parent)
{}

void TForm4::preview(const QVector<NoticeRow>& rows)
{
    m_quickRep1.setRows(rows);
    QPrinter printer(QPrinter::HighResolution);
    NoticeReport::setUpPage(printer);
    printer.setCopyCount(1);
    QtTexts::ensureCzech();
    QPrintPreviewDialog dialog(&printer, m_parent);
    dialog.setWindowTitle(QStringLiteral("Náhled tisku"));
    Taskbar::keepOff(&dialog);
    dialog.setWindowState(Qt::WindowMaximized);

    // Qt's signal delivery must not be unwound by an exception.
    std::optional<Error> failure;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        // A stored failure means the dialog is already closing, so no further page is drawn.
        if (failure)
            return;
        try {
            m_quickRep1.print(*target, m_clock.now());
        } catch (const Error& e) {
            failure = e;
            // Queued so that the reject happens outside the signal handler.
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    });
    dialog.exec();
    if (failure)
        throw *failure;
}

} // namespace oz
