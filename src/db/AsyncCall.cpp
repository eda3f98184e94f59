#include "db/AsyncCall.h"

#include "platform/SocketReady.h"
#include "platform/StepWait.h"

#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <mysql.h>

namespace oz {

namespace {

// A call given up is run to its end with every wait reported as timed out,
// which the library takes as the failure of that step. The cancel alone is
// not enough: it shuts the socket down, which does nothing to a connect
// still waiting for the server's first answer; told only "writable", the
// library would take that connect as made, switch the socket to blocking
// and later block in mysql_close() until the server answers. A call that
// still wants more than this many rounds is left as it is.
const int kRunOutRounds = 1000;

void runOut(MYSQL* h, int status, const std::function<int(int)>& cont)
{
    mariadb_cancel(h);
    for (int i = 0; status != 0 && i < kRunOutRounds; ++i)
        status = cont(MYSQL_WAIT_TIMEOUT);
}

} // namespace

CallEnd runAsyncCall(MYSQL* h, const std::function<int()>& start,
                     const std::function<int(int)>& cont, int timeoutMs)
{
    int status = start();
    if (status == 0)
        return CallEnd::Done;

    StepWait wait(timeoutMs);
    int events = 0;
    qintptr watched = -1;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    QTimer libraryTimer; // the library's own time-outs (connect, read)
    libraryTimer.setSingleShot(true);
    QObject::connect(&libraryTimer, &QTimer::timeout, [&] {
        events |= MYSQL_WAIT_TIMEOUT;
        wait.wake();
    });

    // Where the notifiers can miss a state that came before they were armed,
    // the socket is also asked now and then.
    int wanted = 0;
    QTimer recheck;
    QObject::connect(&recheck, &QTimer::timeout, [&] {
        if (watched < 0)
            return;
        const int now = socketConditionsNow(watched, wanted);
        if (now & SocketReadable)
            events |= MYSQL_WAIT_READ;
        if (now & SocketWritable)
            events |= MYSQL_WAIT_WRITE;
        if (now & SocketFailed)
            events |= MYSQL_WAIT_EXCEPT;
        if (events != 0)
            wait.wake();
    });
    if (const int ms = socketRecheckMs(); ms > 0)
        recheck.start(ms);

    while (status != 0) {
        // A connect that tries several addresses gets a new socket for each.
        const qintptr fd = qintptr(mysql_get_socket(h));
        if (fd != watched) {
            readable.reset();
            writable.reset();
            watched = fd;
            if (fd >= 0) {
                readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
                writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
                QObject::connect(readable.get(), &QSocketNotifier::activated, [&] {
                    events |= MYSQL_WAIT_READ;
                    readable->setEnabled(false);
                    wait.wake();
                });
                QObject::connect(writable.get(), &QSocketNotifier::activated, [&] {
                    events |= MYSQL_WAIT_WRITE;
                    writable->setEnabled(false);
                    wait.wake();
                });
            }
        }
        if (readable) {
            readable->setEnabled(status & (MYSQL_WAIT_READ | MYSQL_WAIT_EXCEPT));
            writable->setEnabled(status & MYSQL_WAIT_WRITE);
        }
        wanted = ((status & MYSQL_WAIT_READ) ? SocketReadable : 0) |
                 ((status & MYSQL_WAIT_WRITE) ? SocketWritable : 0);
        if (status & MYSQL_WAIT_TIMEOUT)
            libraryTimer.start(int(mysql_get_timeout_value_ms(h)));
        else
            libraryTimer.stop();

        events = 0;
        const StepWait::Result r = wait.until([&] { return events != 0; });
        if (r != StepWait::Result::Done) {
            readable.reset();
            writable.reset();
            runOut(h, status, cont);
            return r == StepWait::Result::TimedOut ? CallEnd::TimedOut : CallEnd::Ending;
        }
        wait.restart();
        status = cont(events);
    }
    return CallEnd::Done;
}

} // namespace oz
