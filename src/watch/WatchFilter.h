#pragma once

#include <QString>

namespace oz {

// The condition that picks the notices addressed to this workstation, from
// the dealer list, the branch and the PC list of the settings ("0": not
// used): "((prodealer in (5,7)) or (prostredisko = 12) or (propc in
// ("12","14")))". Dealer and branch go in as numbers only; a piece that is no
// number raises "'x' is not a valid integer value" (an empty piece is left
// for the server to refuse). PC numbers are quoted and escaped.
QString watchFilter(const QString& dealers, const QString& branch, const QString& pcs);

// True when none of the three settings is in use.
bool watchFilterUnused(const QString& dealers, const QString& branch, const QString& pcs);

} // namespace oz
