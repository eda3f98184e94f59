#include "platform/MachineInfo.h"
#include "platform/MachineInfo_os.h"

#include <QCoreApplication>
#include <vector>
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
// clang-format on

namespace oz::MachineInfo {

namespace {

// Winsock counts its users; each lookup holds it for its own duration.
class SocketsStarted
{
public:
    // m_ok records whether this WSAStartup counted, so that the destructor calls WSACleanup only
    // for a start that worked.
    SocketsStarted() { m_ok = WSAStartup(MAKEWORD(2, 2), &m_data) == 0; }
    ~SocketsStarted()
    {
        if (m_ok)
            WSACleanup();
    }
    // Copying would pair one WSAStartup with two WSACleanup calls.
    SocketsStarted(const SocketsStarted&) = delete;
    SocketsStarted& operator=(const SocketsStarted&) = delete;

private:
    WSADATA m_data{};
    bool m_ok = false;
};

} // namespace

std::optional<quint32> os::firstInterfaceAddress()
{
    ULONG size = 16 * 1024;
    std::vector<char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    // On ERROR_BUFFER_OVERFLOW the call writes the size it needs into size, so the next pass grows
    // the buffer to that size; at most three passes are made.
    for (int tries = 0; tries < 3 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR)
        return std::nullopt;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        // Adapters that are not up are skipped, so a disconnected interface's address is never
        // chosen.
        if (a->OperStatus != IfOperStatusUp)
            continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* sa = u->Address.lpSockaddr;
            if (!sa || sa->sa_family != AF_INET)
                continue;
            const quint32 v = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
            if (!isLoopback(v))
                return v;
        }
    }
    return std::nullopt;
}

std::optional<QString> userName()
{
    wchar_t name[257] = {}; // UNLEN + 1
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size) || size == 0)
        return std::nullopt;
    // On success size includes the terminating zero, so a five-letter name gives size 6 and 5
    // characters are taken.
    return QString::fromWCharArray(name, int(size) - 1); // size counts the zero
}

std::optional<QString> computerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = DWORD(std::size(name));
    if (!GetComputerNameW(name, &size))
        return std::nullopt;
    // Here, unlike GetUserNameW, the returned size leaves out the zero.
    return QString::fromWCharArray(name, int(size)); // size leaves out the zero
}

std::optional<quint32> os::ownNameAddress()
{
    // getaddrinfo and gethostname need Winsock started; it stays started until the function
    // returns.
    const SocketsStarted sockets;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res)
        return std::nullopt;
    const quint32 first = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return first;
}

std::optional<QString> programFileVersion()
{
    const QString none = QStringLiteral("-1.0.0.0");
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // When the path is cut short, n equals the buffer size, so the buffer is doubled and the
        // call repeated.
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return none;
        if (n < path.size())
            break;
        path.resize(path.size() * 2);
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &handle);
    if (size == 0)
        return none;
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, info.data()))
        return none;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root block "\\" yields the fixed file information; a shorter block is treated as having
    // no version.
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        !fixed || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return none;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(fixed->dwFileVersionMS))
        .arg(LOWORD(fixed->dwFileVersionMS))
        .arg(HIWORD(fixed->dwFileVersionLS))
        .arg(LOWORD(fixed->dwFileVersionLS));
}

} // namespace oz::MachineInfo
