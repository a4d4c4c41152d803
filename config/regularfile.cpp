#include "regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tooLarge(qint64 maxBytes) { return QStringLiteral("larger than %1 bytes").arg(maxBytes); }

QString notRegular() { return QStringLiteral("not a regular file"); }

}

bool RegularFile::read(const QString &path, qint64 maxBytes, QByteArray *data, QString *reason,
    FileTrust::Rule rule, Refusal *refusal)
{
    Refusal ignored = Refusal::None;
    Refusal &why = refusal ? *refusal : ignored;
    why = Refusal::None;
    data->clear();
    reason->clear();
    // Looked at before opening: opening a FIFO for reading waits for a writer.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *reason = notRegular();
        why = Refusal::NotRegular;
        return false;
    }
    if (info.exists() && info.size() > maxBytes) {
        *reason = tooLarge(maxBytes);
        why = Refusal::TooLarge;
        return false;
    }

#ifdef Q_OS_UNIX
    // The path may have been replaced since the look above: open without blocking and check the
    // opened file itself.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = qt_error_string(errno);
        why = Refusal::CannotOpen;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = notRegular();
        why = Refusal::NotRegular;
        ::close(fd);
        return false;
    }
    // Judged on the opened file: the name may point elsewhere by now.
    *reason = FileTrust::refusal(path, st.st_uid, st.st_gid, st.st_mode, rule);
    if (!reason->isEmpty()) {
        why = Refusal::NotTrusted;
        ::close(fd);
        return false;
    }
    if (st.st_size > maxBytes) {
        *reason = tooLarge(maxBytes);
        why = Refusal::TooLarge;
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        why = Refusal::CannotOpen;
        ::close(fd);
        return false;
    }
    const qint64 size = st.st_size;
#else
    Q_UNUSED(rule);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        why = Refusal::CannotOpen;
        return false;
    }
    const qint64 size = file.size();
#endif
    // Read to the end rather than trusting the size: files of the proc file system tell 0. One
    // byte more than allowed tells a file that grew after the look above.
    qint64 want = qMin(size, maxBytes) + 1;
    for (;;) {
        const QByteArray chunk = file.read(want);
        if (chunk.isEmpty())
            break;
        data->append(chunk);
        if (data->size() > maxBytes) {
            data->clear();
            *reason = tooLarge(maxBytes);
            why = Refusal::TooLarge;
            return false;
        }
        want = qMin<qint64>(maxBytes + 1 - data->size(), 64 * 1024);
    }
    if (file.error() != QFileDevice::NoError) {
        data->clear();
        *reason = file.errorString();
        why = Refusal::CannotOpen;
        return false;
    }
    return true;
}

QString RegularFile::decodeText(QByteArray data)
{
    data.removeIf([](char c) { return c == '\r'; });
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder.decode(data);
}
