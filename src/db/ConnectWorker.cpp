#include "db/ConnectWorker.h"

#include "platform/SocketReady.h"
#include "platform/StepWait.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mysql.h>
#include <thread>

namespace oz {

namespace {

enum JobState { Running, Finished, GivenUp };

struct Job
{
    MYSQL* handle = nullptr;
    ConnectArgs args;
    int waitMs = 0;
    MYSQL* connected = nullptr;
    std::atomic<bool> cancelled{false};
    std::atomic<int> state{Running};
};

// The job of the connect this thread runs; none on other threads.
thread_local const Job* currentJob = nullptr;

// How often a wait looks whether its connect was given up.
const int kCancelSliceMs = 50;

// The library's waits on its socket (connect, TLS handshake, replies). The
// library would take its connect time-out here in the wrong unit (seconds as
// milliseconds: no wait at all on Windows), so each wait is bounded by ours.
int ioWait(my_socket socket, my_bool isRead, int)
{
    const int wanted = isRead ? SocketReadable : SocketWritable;
    const Job* job = currentJob;
    QDeadlineTimer deadline(job ? job->waitMs : 0);
    while (true) {
        if (job && job->cancelled.load())
            return -1;
        const qint64 left = deadline.remainingTime();
        const int slice = job ? int(std::min<qint64>(left, kCancelSliceMs)) : 0;
        const int now = socketWait(qintptr(socket), wanted, slice);
        if (now & wanted)
            return 1;
        if (now != 0)
            return -1;
        if (!job || deadline.hasExpired())
            return 0;
    }
}

void run(const std::shared_ptr<Job>& job)
{
    mysql_thread_init();
    currentJob = job.get();
    const ConnectArgs& a = job->args;
    job->connected = mysql_real_connect(job->handle, a.host.constData(), a.user.constData(),
                                        a.password.constData(), a.database.constData(), a.port,
                                        nullptr, a.flags);
    currentJob = nullptr;
    // Given up meanwhile: nobody waits for the handle any more.
    if (job->state.exchange(Finished) == GivenUp)
        mysql_close(job->handle);
    mysql_thread_end();
}

// A program that ends gives the thread this long to see its cancel, so that
// the process does not take OpenSSL down under it.
const int kEndingGraceMs = 2000;

} // namespace

CallEnd connectOnWorker(MYSQL* handle, const ConnectArgs& args, int waitMs, int deadlineMs,
                        MYSQL** connected)
{
    auto job = std::make_shared<Job>();
    job->handle = handle;
    job->args = args;
    job->waitMs = waitMs;
    mysql_optionsv(handle, MARIADB_OPT_IO_WAIT, ioWait);
    std::thread(run, job).detach();

    StepWait wait(deadlineMs);
    QTimer look; // the thread's end is seen here, not signalled across
    QObject::connect(&look, &QTimer::timeout, [&] { wait.wake(); });
    look.start(20);
    const StepWait::Result r = wait.until([&] { return job->state.load() == Finished; });
    if (r == StepWait::Result::Done) {
        *connected = job->connected;
        return CallEnd::Done;
    }
    job->cancelled = true;
    if (job->state.exchange(GivenUp) == Finished) {
        // it ended just now: the handle came back after all
        mysql_close(handle);
    } else if (r == StepWait::Result::Ending) {
        QDeadlineTimer grace(kEndingGraceMs);
        while (job->state.load() != Finished && !grace.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return r == StepWait::Result::TimedOut ? CallEnd::TimedOut : CallEnd::Ending;
}

} // namespace oz
