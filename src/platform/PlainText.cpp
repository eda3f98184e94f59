/*
 * Escapes text that Qt might take for markup, keeping its whitespace as written.
 */
#include "platform/PlainText.h"

#include <QTextDocument>

namespace oz::PlainText {

QString forToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace oz::PlainText
