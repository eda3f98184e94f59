#pragma once

#include "platform/Error.h"

namespace oz {

// An error of the data-access layer; code is the server's error number where
// the server gave one.
class DbError : public Error
{
public:
    using Error::Error;
};

} // namespace oz
