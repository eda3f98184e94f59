/*
 * Declares the Qt Widgets message box, which offers modal boxes and boxes left open.
 */
#pragma once

#include "platform/MessageBox.h"

namespace oz {

class WidgetMessageBox final : public MessageBox
{
public:
    void show(const QString& caption, const QString& text, Icon icon) override;
    std::unique_ptr<Modeless> showModeless(const QString& caption, const QString& text,
                                           Icon icon) override;
};

} // namespace oz
