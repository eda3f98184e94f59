/*
 * Compares two names by the volume serial number and file index of the entry each one opens to.
 * When either cannot be opened or queried, it falls back to absolute paths compared without regard
 * to case.
 */
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <windows.h>

namespace oz {

namespace {

// The volume serial number and the file index, given in two halves; equal in all three means the
// same entry.
struct Identity
{
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

std::optional<Identity> identity(const QString& name)
{
    const std::wstring path = QDir::toNativeSeparators(name).toStdWString();
    // Only the entry's attributes are asked for, shared with every writer;
    // BACKUP_SEMANTICS opens a folder too, OPEN_REPARSE_POINT the link itself.
    HANDLE h = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    // The handle is closed before the result is checked, so a failed query leaves nothing open.
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

} // namespace

bool sameFile(const QString& a, const QString& b)
{
    const std::optional<Identity> ia = identity(a);
    const std::optional<Identity> ib = identity(b);
    // Identity decides only when both names were opened; one missing entry sends both to the path
    // comparison.
    if (ia && ib)
        return ia->volume == ib->volume && ia->indexHigh == ib->indexHigh &&
               ia->indexLow == ib->indexLow;
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(),
                                                   Qt::CaseInsensitive) == 0;
}

} // namespace oz
