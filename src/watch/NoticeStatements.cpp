#include "watch/NoticeStatements.h"

namespace oz::NoticeStatements {

QStringList selectUnannounced(const QString& filter)
{
    return {QStringLiteral("select * from oznamky where avizovano is null"), QStringLiteral("and"),
            filter};
}

QStringList claim(const QString& filter, const QString& timestamp, qint64 id)
{
    return {QStringLiteral("update oznamky set avizovano = \"%1\" where avizovano is null")
                .arg(timestamp),
            QStringLiteral("and"), filter, QStringLiteral("and id = %1").arg(id)};
}

QStringList selectOwnStamps(const std::vector<std::pair<qint64, QString>>& claims)
{
    QStringList conditions;
    for (const auto& [id, stamp] : claims)
        conditions << QStringLiteral("(id = %1 and avizovano = \"%2\")").arg(id).arg(stamp);
    return {QStringLiteral("select * from oznamky where"), conditions.join(QStringLiteral(" or "))};
}

} // namespace oz::NoticeStatements
