#pragma once

#include <QString>
#include <QTemporaryDir>

namespace oz::test {

// A symbolic link planted at a name the program writes, pointing at a file
// of someone else's in a folder of its own. Writing the name must replace
// the link and leave that file as it was.
class PlantedLink
{
public:
    explicit PlantedLink(const QString& at);

    const QString& target() const { return m_target; }
    // The target still holds exactly what it held when the link was planted.
    bool targetUntouched() const;
    // The name now holds a file of its own, no longer the link.
    bool replaced() const;

    static inline const QByteArray content = QByteArrayLiteral("someone else's file\n");

private:
    QTemporaryDir m_elsewhere;
    QString m_at;
    QString m_target;
};

} // namespace oz::test
