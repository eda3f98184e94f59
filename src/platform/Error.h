#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace oz {

// Base of every error the program raises on purpose. Handlers that do not
// catch it let it travel to the one place that shows the generic error box.
class Error : public std::exception
{
public:
    explicit Error(QString text, int code = 0)
        : m_text(std::move(text)), m_code(code), m_utf8(m_text.toUtf8())
    {}
    const QString& text() const noexcept { return m_text; }
    int code() const noexcept { return m_code; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    int m_code;
    QByteArray m_utf8;
};

// A step given up because the program is ending ("Konec sledování" while it
// waited). There is nobody left to tell: the reporter shows nothing.
class Abandoned : public Error
{
public:
    Abandoned() : Error(QStringLiteral("The program is ending")) {}
};

// A text that should have been a whole number.
class ConvertError : public Error
{
public:
    using Error::Error;
};

} // namespace oz
