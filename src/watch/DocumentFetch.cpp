#include "watch/DocumentFetch.h"

#include "db/DbField.h"
#include "platform/Error.h"
#include "platform/SafeFile.h"

namespace oz::DocumentFetch {

void writeCell(const DbField& field, const QString& path)
{
    SafeFile file(path);
    try {
        field.SaveToStream(file.device());
    } catch (const Error& e) {
        throw Error(SafeFile::cannotCreate(path, e.text()));
    }
    file.commit();
}

} // namespace oz::DocumentFetch
