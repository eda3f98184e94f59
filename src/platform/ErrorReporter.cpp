/*
 * Shows an error in a stop box under the program's caption. textOf takes an Error's own text, or
 * any other exception's what() as local 8-bit text; withFullStop adds a missing period. An
 * Abandoned error shows nothing, and a modeless box is then null.
 */
#include "platform/ErrorReporter.h"

#include "platform/Error.h"
#include "platform/MessageBox.h"

namespace oz {

QString ErrorReporter::withFullStop(const QString& text)
{
    return text.endsWith(u'.') ? text : text + u'.';
}

QString ErrorReporter::textOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Error*>(&e))
        return own->text();
    return QString::fromLocal8Bit(e.what());
}

void ErrorReporter::show(const std::exception& e) const
{
    if (dynamic_cast<const Abandoned*>(&e))
        return;
    showText(textOf(e));
}

std::unique_ptr<MessageBox::Modeless> ErrorReporter::showModeless(const std::exception& e) const
{
    if (dynamic_cast<const Abandoned*>(&e))
        return nullptr;
    return m_box.showModeless(m_caption, withFullStop(textOf(e)), MessageBox::Icon::Stop);
}

void ErrorReporter::showText(const QString& text) const
{
    m_box.show(m_caption, withFullStop(text), MessageBox::Icon::Stop);
}

} // namespace oz
