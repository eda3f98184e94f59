#pragma once

#include "report/NoticeReport.h"

#include <QString>
#include <QVector>

class QWidget;

namespace oz {

class Clock;

// The report form (TForm4): holds the report and shows it in the print
// preview, from which the platform's print dialog prints it.
class ReportPreview
{
public:
    ReportPreview(QString appDir, const Clock& clock, QWidget* parent = nullptr);

    NoticeReport& report() { return m_report; } // QuickRep1

    // Shows the preview of the rows marked selected, in the order given, and
    // returns when it is closed. Every rendering (opening, printing) prints
    // the clock's time of that moment. An error while rendering closes the
    // preview and is raised here.
    void preview(const QVector<NoticeRow>& rows);

private:
    NoticeReport m_report;
    const Clock& m_clock;
    QWidget* m_parent;
};

} // namespace oz
