#pragma once

#include "QN7FileIdentity.h"
#include "QN7UploadError.h"
#include "QN7Wire.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

#include <sys/types.h>

// The multipart body of one upload, produced while it is read: boundary lines and data.xml come
// from memory, media bytes from descriptors opened before the first byte goes out. The body
// holds the service key, so it is never staged in a file.
//
// Every media file is opened without following a link and without waiting for a writer, and must
// be a regular file; what it was at that moment (device, inode, size, modification time) is kept,
// so that a file replaced or rewritten while it was being sent can be told apart afterwards.
// Reading is not thread-safe; one reader at a time.
class QN7MultipartBody {
public:
    using Opened = std::variant<std::unique_ptr<QN7MultipartBody>, QN7UploadError>;

    static Opened open(const QString &boundary, const QString &xml, const QList<QN7Wire::FilePart> &parts);
    ~QN7MultipartBody();
    QN7MultipartBody(const QN7MultipartBody &) = delete;
    QN7MultipartBody &operator=(const QN7MultipartBody &) = delete;

    // The whole body's length, fixed at open.
    qint64 size() const { return m_size; }
    // Copies the next bytes into buffer: the count, 0 at the end, -1 on failure (see error()).
    // A media file that ends before the length it had at open fails as changed.
    qint64 read(char *buffer, qint64 max);
    const std::optional<QN7UploadError> &error() const { return m_error; }
    // The io error for the first media file whose path no longer names what was opened, unchanged
    // (a fresh lstat against the device, inode, size and modification time seen at open).
    std::optional<QN7UploadError> changedFile() const;
    // What each media file was when it was opened, in part order: the files whose bytes this body
    // carries.
    QList<QN7FileIdentity> identities() const;

private:
    struct Piece {
        QByteArray text; // used when file < 0
        int file = -1;   // index into m_files
    };
    struct File {
        int fd = -1;
        QByteArray path;
        QString name;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
    };

    QN7MultipartBody() = default;
    qint64 pieceSize(const Piece &piece) const;

    QList<Piece> m_pieces;
    QList<File> m_files;
    qint64 m_size = 0;
    qsizetype m_piece = 0;
    qint64 m_offset = 0; // within the current piece
    std::optional<QN7UploadError> m_error;
};
