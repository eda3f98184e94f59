#pragma once

#include "db/AsyncCall.h"

#include <QByteArray>

struct st_mysql;

namespace oz {

// What the client library's connect is given.
struct ConnectArgs
{
    QByteArray host;
    QByteArray user;
    QByteArray password;
    QByteArray database;
    unsigned int port = 0;
    unsigned long flags = 0;
};

// Runs the client library's blocking connect on a thread of its own while
// the UI thread's event loop keeps running. For TLS: the library shakes
// hands in one blocking run even in its non-blocking mode, so on the UI
// thread a server that falls silent mid-handshake would freeze the program.
//
// Every wait of the library goes through a wait bounded by waitMs that also
// notices a call given up; the whole connect is given up after deadlineMs
// (or when the program ends). On Done, *connected is the library's result
// and the handle is the caller's again. Otherwise the handle belongs to the
// thread, which closes it when the library returns: the caller must not
// touch it any more.
CallEnd connectOnWorker(st_mysql* handle, const ConnectArgs& args, int waitMs, int deadlineMs,
                        st_mysql** connected);

} // namespace oz
