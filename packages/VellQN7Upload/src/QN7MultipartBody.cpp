/*
 * Lays a form upload out as a list of pieces, text or media file in turn, and hands it out as one
 * stream of bytes. open() builds the pieces, opens the files and adds up the length; read() then
 * walks the pieces with a cursor made of piece index and offset, which only moves forward. The
 * length is fixed before reading starts, so a file that turns out shorter is an error, and a first
 * error stays for good. changedFile() and identities() use what open() noted of each file and do
 * not touch the cursor.
 */
#include "QN7MultipartBody.h"

#include "QN7Naming.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file name or part name as it may stand between the quotes of a Content-Disposition header.
QString headerSafe(QString text)
{
    // A bare quote would end the quoted name early, and a line break would end the header line.
    text.replace(u'"', QStringLiteral("%22"));
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

qint64 modifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QN7UploadError changedError(const QString &name)
{
    return QN7UploadError::io(name + QStringLiteral(" changed while it was being sent"));
}

} // namespace

QN7MultipartBody::Opened QN7MultipartBody::open(const QString &boundary, const QString &xml,
                                                const QList<QN7Wire::FilePart> &parts)
{
    std::unique_ptr<QN7MultipartBody> body(new QN7MultipartBody);
    const QByteArray b = boundary.toUtf8();
    QByteArray head = "--" + b + "\r\n" +
                      "Content-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
                      "Content-Type: text/xml\r\n\r\n" +
                      xml.toUtf8();
    for (const QN7Wire::FilePart &part : parts) {
        const QString fileName = part.fileURL.fileName(QUrl::FullyDecoded);
        head += "\r\n--" + b + "\r\n";
        head += "Content-Disposition: form-data; name=\"" + headerSafe(part.name).toUtf8() + "\"; filename=\"" +
                headerSafe(fileName).toUtf8() + "\"\r\n";
        head += "Content-Type: " + QN7Naming::mimeType(fileName).toUtf8() + "\r\n\r\n";
        // The exchange hands the text over and leaves head empty for the next part. Two files give
        // five pieces: text, file, text, file, text, with data.xml inside the first.
        body->m_pieces.append({std::exchange(head, {}), -1});

        File file;
        file.path = QFile::encodeName(part.fileURL.toLocalFile());
        file.name = fileName;
        // Without O_NONBLOCK a FIFO put in the file's place would hold the job until a writer came.
        file.fd = ::open(file.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file.fd < 0) {
            const int error = errno;
            // With O_NOFOLLOW a symbolic link as the last component fails with ELOOP, so it gets
            // the same message as other things that are not regular files.
            if (error == ELOOP)
                return QN7UploadError::io(fileName + QStringLiteral(" is not a regular file"));
            return QN7UploadError::io(errnoText(error));
        }
        body->m_files.append(file); // closed with the body from here on
        // Asked of the descriptor, not the path, so the answer is about the very file that will be
        // read, even if the path is given to another one meanwhile.
        struct stat st {};
        if (::fstat(file.fd, &st) != 0)
            return QN7UploadError::io(errnoText(errno));
        if (!S_ISREG(st.st_mode))
            return QN7UploadError::io(fileName + QStringLiteral(" is not a regular file"));
        // The list holds its own copy of file, so the details go into that one; the local variable
        // is dropped.
        File &kept = body->m_files.last();
        kept.device = st.st_dev;
        kept.inode = st.st_ino;
        kept.size = st.st_size;
        kept.modifiedNs = modifiedNs(st);
        body->m_pieces.append({{}, int(body->m_files.size()) - 1});
    }
    // With no files at all head still holds data.xml, and the whole body is this one piece.
    head += "\r\n--" + b + "--\r\n";
    body->m_pieces.append({head, -1});
    for (const Piece &piece : std::as_const(body->m_pieces))
        body->m_size += body->pieceSize(piece);
    return body;
}

QN7MultipartBody::~QN7MultipartBody()
{
    for (const File &file : std::as_const(m_files))
        ::close(file.fd);
}

qint64 QN7MultipartBody::pieceSize(const Piece &piece) const
{
    return piece.file < 0 ? piece.text.size() : m_files[piece.file].size;
}

qint64 QN7MultipartBody::read(char *buffer, qint64 max)
{
    if (m_error)
        return -1;
    qint64 done = 0;
    while (done < max && m_piece < m_pieces.size()) {
        const Piece &piece = m_pieces[m_piece];
        const qint64 left = pieceSize(piece) - m_offset;
        const qint64 want = std::min(left, max - done);
        // An empty media file has want 0 and takes neither branch, so the code below steps over
        // it. Reading it would return 0 and look like a file that had shrunk.
        if (piece.file < 0) {
            std::memcpy(buffer + done, piece.text.constData() + m_offset, size_t(want));
        } else if (want > 0) {
            const File &file = m_files[piece.file];
            // Reads at the piece's own offset, never past the size seen at open, so bytes appended
            // since then are not sent. A short read is fine: the loop asks again for the rest.
            const ssize_t n = ::pread(file.fd, buffer + done, size_t(want), off_t(m_offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                m_error = QN7UploadError::io(errnoText(errno));
            else if (n == 0) // shorter than at open: the length already announced cannot be met
                m_error = changedError(file.name);
            if (m_error)
                return -1;
            done += n;
            m_offset += n;
            // A file piece just finished is left on the next turn, where left is 0 and the shared
            // code below moves to the next piece.
            continue;
        }
        done += want;
        m_offset += want;
        if (m_offset == pieceSize(piece)) {
            ++m_piece;
            m_offset = 0;
        }
    }
    return done;
}

std::optional<QN7UploadError> QN7MultipartBody::changedFile() const
{
    for (const File &file : m_files) {
        struct stat st {};
        // lstat does not follow a link, so a symbolic link put in the file's place shows up as
        // another inode, even when it leads to the opened file.
        if (::lstat(file.path.constData(), &st) != 0 || st.st_dev != file.device || st.st_ino != file.inode ||
            st.st_size != file.size || modifiedNs(st) != file.modifiedNs)
            return changedError(file.name);
    }
    return std::nullopt;
}

QList<QN7FileIdentity> QN7MultipartBody::identities() const
{
    QList<QN7FileIdentity> ids;
    for (const File &file : m_files)
        ids.append(QN7FileIdentity{file.device, file.inode, file.size, file.modifiedNs});
    return ids;
}
