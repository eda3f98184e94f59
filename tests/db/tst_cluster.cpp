// The data-access layer against a three-node Galera cluster behind HAProxy
// (scripts/cluster.sh, started by the CTest fixture): the load balancer keeps
// statements going while a node is away, the node comes back by an
// incremental transfer, and afterwards every node holds the same notices.
#include "ClusterTools.h"
#include "TestDb.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

const char* const galeraProvider = "/usr/lib/galera/libgalera_smm.so";

} // namespace

class TestCluster : public QObject
{
    Q_OBJECT

    QHash<QString, int> ports;
    QString run; // marks this run's rows

    int node(int n) const { return ports.value(QStringLiteral("SQL%1").arg(n)); }
    int haproxy() const { return ports.value(QStringLiteral("HAPROXY")); }

    // The node HAProxy gives the next session to.
    QString nodeBehindHaproxy()
    {
        try {
            return Session(haproxy()).scalar(QStringLiteral("select @@wsrep_node_name"));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    bool waitForNodeBehindHaproxy(const QString& name, int seconds)
    {
        QDeadlineTimer deadline(seconds * 1000);
        while (!deadline.hasExpired()) {
            if (nodeBehindHaproxy() == name)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // One notice written in a session of its own through `port`. A session
    // cut by a dying node is tried again, as the next poll would; a write
    // that never gets through within the time fails the test.
    QString write(int port, const QString& doklad)
    {
        QString lastError;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            try {
                Session s(port);
                s.exec(QStringLiteral("insert into oznamky (doklad, odeslano, propc) values "
                                      "('%1', now(), '12')")
                           .arg(doklad));
                return {};
            } catch (const std::exception& e) {
                lastError = QString::fromUtf8(e.what());
            }
            QTest::qWait(100);
        }
        return lastError;
    }

    struct NodeState
    {
        QString rows, mine, checksum;
    };
    NodeState stateOf(int n)
    {
        Session s(node(n));
        // Reads wait until the node has applied everything committed before.
        s.exec(QStringLiteral("set session wsrep_sync_wait = 1"));
        return {
            s.scalar(QStringLiteral("select count(*) from oznamky")),
            s.scalar(
                QStringLiteral("select count(*) from oznamky where doklad like '%1-%'").arg(run)),
            s.scalar(QStringLiteral("checksum table oznamky"), 1)};
    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QString::fromLatin1(galeraProvider)))
            QFAIL("galera-4 is not installed (scripts/install-deps.sh installs it)");
        QVERIFY2(!clusterDir().isEmpty(), "OZ_TEST_CLUSTER_DIR is not set");
        ports = clusterPorts();
        QVERIFY2(haproxy() > 0 && node(1) > 0 && node(2) > 0 && node(3) > 0,
                 "the test cluster is not running (OZ_TEST_CLUSTER_DIR/ports)");
        run = QStringLiteral("cl%1").arg(QDateTime::currentMSecsSinceEpoch());
    }

    void threeNodesSyncedBehindHaproxy()
    {
        for (int n = 1; n <= 3; ++n) {
            Session s(node(n));
            QCOMPARE(s.scalar(QStringLiteral("show status like 'wsrep_local_state_comment'"), 1),
                     QStringLiteral("Synced"));
            QCOMPARE(s.scalar(QStringLiteral("show status like 'wsrep_cluster_size'"), 1),
                     QStringLiteral("3"));
        }
        // Every session goes to the first node while it is in service.
        QVERIFY(waitForNodeBehindHaproxy(QStringLiteral("node1"), 10));
    }

    // A node that still answers but is not Synced is out of service: a check
    // of the MySQL handshake alone would keep sending sessions to it.
    void nodeNotSyncedIsTakenOut()
    {
        Session(node(1)).exec(QStringLiteral("set global wsrep_desync = on"));
        const bool movedAway = waitForNodeBehindHaproxy(QStringLiteral("node2"), 15);
        Session(node(1)).exec(QStringLiteral("set global wsrep_desync = off"));
        QVERIFY2(movedAway, "HAProxy kept a desynced node in service");
        QVERIFY2(waitForNodeBehindHaproxy(QStringLiteral("node1"), 15),
                 "HAProxy did not take the node back once Synced");
    }

    void writesGoOnWhileANodeIsDownAndItRejoinsByIst()
    {
        int written = 0;
        for (int i = 0; i < 10; ++i, ++written)
            QCOMPARE(write(haproxy(), QStringLiteral("%1-%2").arg(run).arg(written)), QString());

        // The node every session goes to dies without a word.
        QVERIFY(
            !runClusterScript({QStringLiteral("kill-node"), QStringLiteral("1")}, 30000).isEmpty());
        for (int i = 0; i < 20; ++i, ++written)
            QCOMPARE(write(haproxy(), QStringLiteral("%1-%2").arg(run).arg(written)), QString());
        QCOMPARE(nodeBehindHaproxy(), QStringLiteral("node2"));
        // Both remaining nodes take writes of their own meanwhile.
        for (int i = 0; i < 5; ++i, ++written)
            QCOMPARE(write(node(3), QStringLiteral("%1-%2").arg(run).arg(written)), QString());
        QCOMPARE(
            Session(node(2)).scalar(QStringLiteral("show status like 'wsrep_cluster_size'"), 1),
            QStringLiteral("2"));

        const QString restarted =
            runClusterScript({QStringLiteral("restart-node"), QStringLiteral("1")}, 240000);
        QVERIFY2(restarted.contains(QStringLiteral("(IST)")), qPrintable(restarted));
        QVERIFY(waitForNodeBehindHaproxy(QStringLiteral("node1"), 15));
        for (int i = 0; i < 5; ++i, ++written)
            QCOMPARE(write(haproxy(), QStringLiteral("%1-%2").arg(run).arg(written)), QString());

        // The same notices on every node, row for row.
        const NodeState first = stateOf(1);
        QCOMPARE(first.mine, QString::number(written));
        for (int n = 2; n <= 3; ++n) {
            const NodeState other = stateOf(n);
            QCOMPARE(other.rows, first.rows);
            QCOMPARE(other.mine, first.mine);
            QCOMPARE(other.checksum, first.checksum);
        }
    }
};

QTEST_GUILESS_MAIN(TestCluster)
#include "tst_cluster.moc"
