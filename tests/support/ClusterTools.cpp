/*
 * Gives the tests access to the cluster run by scripts/cluster.sh. The cluster's folder comes from
 * the environment, and its ports are read from a file there. Its commands run through HostProcess
 * with that folder slipped in after the command word. clusterPorts returns an empty hash when the
 * folder or file is missing. runClusterScript logs every failure and reports it as an empty
 * string.
 */
#include "ClusterTools.h"

#include "TestDb.h"

#include <QFile>
#include <QRegularExpression>

namespace oz::test {

QString clusterDir()
{
    // An empty string when the variable is unset, which makes clusterPorts look for "/ports" and
    // find nothing.
    return qEnvironmentVariable("OZ_TEST_CLUSTER_DIR");
}

QHash<QString, int> clusterPorts()
{
    QHash<QString, int> ports;
    QFile f(clusterDir() + QStringLiteral("/ports"));
    if (!f.open(QIODevice::ReadOnly))
        return ports;
    const QString text = QString::fromLatin1(f.readAll());
    for (const QString& item :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // Tokens are NAME=port pairs split on any whitespace; eq > 0 drops tokens with no '=' or
        // an empty name, and a port that is not a number becomes 0.
        const qsizetype eq = item.indexOf(u'=');
        if (eq > 0)
            ports.insert(item.left(eq), item.mid(eq + 1).toInt());
    }
    return ports;
}

bool startClusterScript(HostProcess& process, const QStringList& args)
{
    // args must not be empty. For {"stop", "SQL2"} the script gets "stop DIR SQL2", the cluster
    // folder always second.
    return process.start(sourcePath(QStringLiteral("scripts/cluster.sh")),
                         QStringList{args.first(), clusterDir()} + args.mid(1));
}

QString runClusterScript(const QStringList& args, int timeoutMs)
{
    HostProcess p;
    if (!startClusterScript(p, args)) {
        qWarning("cluster.sh %s did not start", qPrintable(args.join(u' ')));
        return {};
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.stop();
        qWarning("cluster.sh %s did not finish", qPrintable(args.join(u' ')));
        return {};
    }
    const QString out = QString::fromUtf8(p.readOutput() + p.readStandardError());
    if (p.exitCode() != 0) {
        qWarning("cluster.sh %s failed: %s", qPrintable(args.join(u' ')), qPrintable(out));
        return {};
    }
    // Success with no output still returns "done", so callers can tell it from the empty string of
    // a failure.
    return out.isEmpty() ? QStringLiteral("done") : out;
}

} // namespace oz::test
