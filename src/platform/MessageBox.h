#pragma once

#include <QString>

namespace oz {

// A modal message with one "OK" button, centred on the screen.
class MessageBox
{
public:
    enum class Icon { Stop, Information };
    virtual ~MessageBox() = default;
    virtual void show(const QString& caption, const QString& text, Icon icon) = 0;
};

} // namespace oz
