/*
 * Stateless checks and conversions for number fields and comma-separated number lists, each
 * resting on parseInt.
 */
#include "app/FieldRules.h"

#include "platform/Convert.h"

#include <QStringList>

namespace oz::FieldRules {

bool isNumberList(const QString& text)
{
    if (text.isEmpty())
        return true;
    QString t = text;
    // Only one final comma is dropped: "1,2," passes, while "1,2,," leaves an empty last piece and
    // fails.
    if (t.endsWith(u','))
        t.chop(1);
    for (const QString& piece : t.split(u','))
        if (!parseInt(piece))
            return false;
    return true;
}

int numberValue(const QString& text, int lower)
{
    return parseInt(text).value_or(lower);
}

QString clampedText(const QString& text, int lower, int upper)
{
    const auto v = parseInt(text);
    // With limits 1 and 10, "15" becomes "10" and "0" becomes "1"; non-numbers and reversed limits
    // keep the text.
    if (!v || lower > upper)
        return text;
    if (*v < lower)
        return QString::number(lower);
    if (*v > upper)
        return QString::number(upper);
    return text;
}

bool acceptsCharacter(QChar c)
{
    if (c == u'\r' || c == u'\n')
        return false;
    return (c >= u'0' && c <= u'9') || c == u'-' || c.category() == QChar::Other_Control;
}

bool leavesField(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace oz::FieldRules
