/*
 * Resolves a host to one IPv4 address inside a network step. start clears the last result and
 * takes a dotted IPv4 address at once; otherwise it asks QHostInfo, keeps the first IPv4 address
 * of the answer, and wakes the StepWait.
 */
#include "platform/HostLookup.h"

#include <QHostInfo>

namespace oz {

void HostLookup::start(const QString& host, StepWait& wait)
{
    // A lookup still running is cancelled and its wait dropped before the new state is set.
    abort();
    m_finished = false;
    m_address.clear();
    m_errorText.clear();
    m_errorNumber = 0;
    QHostAddress direct;
    // An IPv6 literal is not taken here; it goes through the lookup, where only IPv4 answers
    // count.
    if (direct.setAddress(host) && direct.protocol() == QAbstractSocket::IPv4Protocol) {
        m_address = direct;
        m_finished = true;
        return;
    }
    m_wait = &wait;
    m_id = QHostInfo::lookupHost(host, &m_context, [this, host](const QHostInfo& info) {
        m_id = -1;
        m_finished = true;
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                m_address = a;
                break;
            }
        }
        if (m_address.isNull()) {
            // An answer with no error but no IPv4 address is reported as HostNotFound with its own
            // text.
            m_errorNumber = info.error() == QHostInfo::NoError ? int(QHostInfo::HostNotFound)
                                                               : int(info.error());
            m_errorText = info.error() == QHostInfo::NoError
                              ? QStringLiteral("No IPv4 address for ") + host
                              : info.errorString();
        }
        if (m_wait)
            m_wait->wake();
    });
}

void HostLookup::abort()
{
    m_wait = nullptr;
    if (m_id >= 0) {
        QHostInfo::abortHostLookup(m_id);
        m_id = -1;
    }
}

} // namespace oz
