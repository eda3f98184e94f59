/*
 * Builds the parenthesised SQL condition that picks notices for this workstation from three
 * settings texts, where "0" leaves that part out; dealer and branch pieces are checked as signed
 * integers, while PC pieces are escaped and quoted.
 */
#include "watch/WatchFilter.h"

#include "db/SqlText.h"
#include "platform/Error.h"

#include <QRegularExpression>
#include <QStringList>

namespace oz {

namespace {

// A piece of a number list as typed: blanks, an optional sign and digits.
QString numberPiece(const QString& piece)
{
    // Eighteen digits always fit a signed 64-bit integer; blanks around the number are allowed.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d{1,18}\\s*$"));
    if (piece.isEmpty() || number.match(piece).hasMatch())
        return piece;
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(piece));
}

} // namespace

bool watchFilterUnused(const QString& dealers, const QString& branch, const QString& pcs)
{
    return dealers == u"0" && branch == u"0" && pcs == u"0";
}

QString watchFilter(const QString& dealers, const QString& branch, const QString& pcs)
{
    QString condition;
    // Stays empty until the first part is added, so no part starts with " or ".
    QString separator;
    if (dealers != u"0") {
        QStringList pieces = dealers.split(u',');
        for (QString& p : pieces)
            p = numberPiece(p);
        condition = QStringLiteral("(prodealer in (") + pieces.join(u',') + QStringLiteral("))");
        separator = QStringLiteral(" or ");
    }
    if (branch != u"0") {
        condition += separator + QStringLiteral("(prostredisko = ") + numberPiece(branch) + u')';
        separator = QStringLiteral(" or ");
    }
    if (pcs != u"0") {
        QStringList pieces = pcs.split(u',');
        for (QString& p : pieces)
            p = SqlText::escape(p);
        condition += separator + QStringLiteral("(propc in (\"") +
                     pieces.join(QStringLiteral("\",\"")) + QStringLiteral("\"))");
    }
    // With all three settings at "0" this yields "()"; Timer1Timer checks watchFilterUnused before
    // any cycle.
    return u'(' + condition + u')';
}

} // namespace oz
