#pragma once

#include "platform/Result.h"

#include <QFile>
#include <QString>

// Which file a path named when it was opened: a file moved aside and replaced by a new one under
// the same name has another identity.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct OpenedFile {
    FileIdentity identity;
    qint64 size = 0;
};

// Opens `path` for reading into `file` only when it names a regular file (through links too).
// A FIFO, a device, a socket or a directory is refused without blocking in open(), so a file
// that someone replaced cannot hang or flood its reader. A missing file fails with ENOENT.
Result<OpenedFile> openRegularFile(QFile& file, const QString& path);
