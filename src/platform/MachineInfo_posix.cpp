/*
 * Reads the user, the host name and IPv4 addresses through the C library's account, host-name,
 * resolver and interface calls. ownNameAddress() resolves the host name and
 * firstInterfaceAddress() walks the interface list; the shared part chooses between them.
 * programFileVersion() always gives nothing here.
 */
#include "platform/MachineInfo.h"
#include "platform/MachineInfo_os.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace oz::MachineInfo {

std::optional<quint32> os::firstInterfaceAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<quint32> found;
    // The loop stops at the first match, and the list is freed after it in either case.
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const quint32 v = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        if (!isLoopback(v))
            found = v;
    }
    freeifaddrs(list);
    return found;
}

std::optional<QString> userName()
{
    // getpwuid_r puts the strings that pw points to in this buffer.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result)
        return QString::fromLocal8Bit(result->pw_name);
    // Used when the account lookup fails or finds no entry.
    if (const char* login = getlogin())
        return QString::fromLocal8Bit(login);
    return std::nullopt;
}

std::optional<QString> computerName()
{
    char name[256] = {};
    // Passing one byte less keeps the last byte zero even when the name is cut short.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::nullopt;
    QString n = QString::fromLocal8Bit(name);
    // The short name, as the Windows computer name has no domain part.
    if (const int dot = n.indexOf(u'.'); dot > 0)
        n.truncate(dot);
    return n;
}

std::optional<quint32> os::ownNameAddress()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res)
        return std::nullopt;
    // Only the resolver's first IPv4 answer is used.
    const quint32 first = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return first;
}

std::optional<QString> programFileVersion()
{
    return std::nullopt;
}

} // namespace oz::MachineInfo
