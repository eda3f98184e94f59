#pragma once

#include "platform/MessageBox.h"

#include <QString>
#include <exception>
#include <memory>
#include <utility>

namespace oz {

// The one place an error that no handler caught is shown: a modal box with
// the error's text (a full stop added when missing), the program's name as
// caption, a stop icon and "OK". The action that raised it ends; the program
// goes on.
class ErrorReporter
{
public:
    ErrorReporter(MessageBox& box, QString caption) : m_box(box), m_caption(std::move(caption)) {}
    void show(const std::exception& e) const;
    void showText(const QString& text) const;
    // The same box without waiting for the reader (nothing for an error of
    // the program's end).
    std::unique_ptr<MessageBox::Modeless> showModeless(const std::exception& e) const;
    static QString textOf(const std::exception& e);
    static QString withFullStop(const QString& text);

    // Runs an event handler; what it raises ends up in the box.
    template <class F> void guard(F&& handler) const
    {
        try {
            std::forward<F>(handler)();
        } catch (const std::exception& e) {
            show(e);
        }
    }

private:
    MessageBox& m_box;
    QString m_caption;
};

} // namespace oz
