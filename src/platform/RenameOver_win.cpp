/*
 * Renames with MoveFileExW, replacing the target, and returns the system's message text for the
 * error code when that fails.
 */
#include "platform/RenameOver.h"

#include <QDir>
#include <windows.h>

namespace oz {

QString renameOver(const QString& from, const QString& to)
{
    // The C library's rename() refuses a name that exists on Windows.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is on disk.
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // trimmed() removes the line break that system messages end with; without a message, the bare
    // code is given.
    const QString reason = text ? QString::fromWCharArray(text).trimmed()
                                : QStringLiteral("Windows error %1").arg(code);
    // The buffer was allocated by FormatMessageW because of FORMAT_MESSAGE_ALLOCATE_BUFFER.
    LocalFree(text);
    return reason;
}

} // namespace oz
