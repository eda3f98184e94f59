/*
 * Shows the notice report in a maximised print preview. The rows go to the report, a
 * high-resolution printer is set up for its page, and every paintRequested prints the report with
 * the clock's time at that moment. A rendering Error is stored, the dialog is rejected through a
 * queued call, and the error is thrown again once exec has returned.
 */
#include "report/ReportPreview.h"

#include "platform/Clock.h"
#include "platform/Error.h"

#include "platform/QtTexts.h"
#include "platform/Taskbar.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <optional>

namespace oz {

ReportPreview::ReportPreview(QString appDir, const Clock& clock, QWidget* parent)
    : m_report(std::move(appDir)), m_clock(clock), m_parent(parent)
{}

void ReportPreview::preview(const QVector<NoticeRow>& rows)
{
    m_report.setRows(rows);
    QPrinter printer(QPrinter::HighResolution);
    NoticeReport::setUpPage(printer);
    printer.setCopyCount(1);
    QtTexts::ensureCzech();
    QPrintPreviewDialog dialog(&printer, m_parent);
    dialog.setObjectName(QStringLiteral("TForm4"));
    dialog.setWindowTitle(QStringLiteral("Náhled tisku"));
    Taskbar::keepOff(&dialog);
    dialog.setWindowState(Qt::WindowMaximized);

    // Qt's signal delivery must not be unwound by an exception.
    std::optional<Error> failure;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        // After a first failure, further renderings are skipped while the dialog closes.
        if (failure)
            return;
        try {
            m_report.print(*target, m_clock.now());
        } catch (const Error& e) {
            failure = e;
            // The call is queued, so the dialog closes only after this handler has returned, not
            // from inside the signal.
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    });
    dialog.exec();
    if (failure)
        throw *failure;
}

} // namespace oz
