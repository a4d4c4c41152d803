// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tooLarge(qint64 maxBytes) { return QStringLiteral("larger than %1 bytes").arg(maxBytes); }

QString notRegular() { return QStringLiteral("not a regular file"); }

QString symbolicLink() { return QStringLiteral("a symbolic link"); }

}

bool RegularFile::read(const QString &path, qint64 maxBytes, QByteArray *data, QString *reason,
    FileTrust::Rule rule, Refusal *refusal)
{
    Refusal ignored = Refusal::None;
    Refusal &why = refusal ? *refusal : ignored;
    why = Refusal::None;
    data->clear();
    reason->clear();
    // Looked at before opening: opening a FIFO for reading waits for a writer, and opening a
    // device may do something.
    const bool noFollow = rule != FileTrust::Rule::None;
    const QFileInfo info(path);
    if (noFollow && info.isSymLink()) {
        *reason = symbolicLink();
        why = Refusal::NotTrusted;
        return false;
    }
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
    const int fd = ::open(
        native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int error = errno;
        // A link put in place after the look above.
        if (noFollow && error == ELOOP) {
            *reason = symbolicLink();
            why = Refusal::NotTrusted;
            return false;
        }
        *reason = qt_error_string(error);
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
    *reason = FileTrust::refusal(
        path, quint64(st.st_dev), quint64(st.st_ino), st.st_uid, st.st_gid, st.st_mode, rule);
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

bool RegularFile::write(const QString &path, const QByteArray &data, QString *reason)
{
    reason->clear();
#ifdef Q_OS_UNIX
    *reason = FileTrust::directoryRefusal(path);
    if (!reason->isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        *reason = notRegular();
        return false;
    }
    // Hidden beside the file: the rename then stays within one file system and one directory.
    QByteArray temp = QFile::encodeName(info.absolutePath()) + "/."
        + QFile::encodeName(info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = qt_error_string(errno);
        return false;
    }
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        *reason = qt_error_string(error);
        return false;
    };
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        *reason = qt_error_string(error);
        return false;
    }
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        *reason = qt_error_string(error);
        return false;
    }
    return true;
#else
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
#endif
}
