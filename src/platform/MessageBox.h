#pragma once

#include <QString>
#include <memory>

namespace oz {

// A message with one "OK" button, centred on the screen.
class MessageBox
{
public:
    enum class Icon { Stop, Information };

    // A box that does not wait for its reader. It stays until the reader
    // closes it or its handle goes.
    class Modeless
    {
    public:
        virtual ~Modeless() = default;
        virtual bool isOpen() const = 0;
    };

    virtual ~MessageBox() = default;
    // Returns when the reader has closed the box (modal).
    virtual void show(const QString& caption, const QString& text, Icon icon) = 0;
    // Returns at once; the program goes on while the box is open.
    virtual std::unique_ptr<Modeless> showModeless(const QString& caption, const QString& text,
                                                   Icon icon) = 0;
};

} // namespace oz
