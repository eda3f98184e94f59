#include "platform/ErrorReporter.h"

#include "platform/Error.h"
#include "platform/MessageBox.h"

namespace oz {

QString ErrorReporter::withFullStop(const QString& text)
{
    return text.endsWith(u'.') ? text : text + u'.';
}

void ErrorReporter::show(const std::exception& e) const
{
    if (const auto* own = dynamic_cast<const Error*>(&e))
        showText(own->text());
    else
        showText(QString::fromLocal8Bit(e.what()));
}

void ErrorReporter::showText(const QString& text) const
{
    m_box.show(m_caption, withFullStop(text), MessageBox::Icon::Stop);
}

} // namespace oz
