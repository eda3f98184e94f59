#pragma once

#include "report/NoticeReport.h"

#include <QString>
#include <QVector>

class QWidget;

namespace oz {

class Clock;

// The report form: holds the report and shows it in the print preview, from
// which the platform's print dialog prints it.
class TForm4
{
public:
    TForm4(QString appDir, const Clock& clock, QWidget* parent = nullptr);

    NoticeReport& QuickRep1() { return m_quickRep1; }

    // Shows the preview of the rows marked selected, in the order given, and
    // returns when it is closed. Every rendering (opening, printing) prints
    // the clock's time of that moment. An error while rendering closes the
    // preview and is raised here.
    void preview(const QVector<NoticeRow>& rows);

private:
    NoticeReport m_quickRep1;
    const Clock& m_clock;
    QWidget* m_parent;
};

} // namespace oz
