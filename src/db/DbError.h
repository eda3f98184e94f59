#pragma once

#include "platform/Error.h"

namespace oz {

// An error of the data-access layer; code is the server's or the client
// library's error number where there is one.
class DbError : public Error
{
public:
    using Error::Error;
    // The server could not be reached or went away: worth another try
    // later, unlike a refusal or a statement the server rejects.
    bool serverUnreachable() const { return isServerUnreachable(code()); }
    static bool isServerUnreachable(int code);
    // Another step holds the row, or the cluster chose another writer: a
    // claim that meets this was somebody else's.
    static bool isLockConflict(int code);
};

} // namespace oz
