#include "fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool filePresent(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool createDir(const QString &path)
{
    return QDir().mkdir(path);
}

namespace {

// True when dst (or the file it links to) already holds exactly the bytes of
// in. Reading both is far cheaper than writing and syncing a copy of a program
// at every start, and a dst that links to src is never written over src.
bool sameContent(QFile &in, const QString &dst)
{
    const QFileInfo info(dst);
    if (!info.isFile() || info.size() != in.size())
        return false;
    QFile old(dst);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    bool same = true;
    while (same) {
        const QByteArray a = in.read(256 * 1024);
        const QByteArray b = old.read(256 * 1024);
        same = a == b && in.error() == QFileDevice::NoError && old.error() == QFileDevice::NoError;
        if (a.isEmpty())
            break;
    }
    return same && in.atEnd() && old.atEnd();
}

} // namespace

bool copyFileReplace(const QString &src, const QString &dst)
{
    QFile in(src);
    if (!filePresent(src) || !in.open(QIODevice::ReadOnly))
        return false;
    if (sameContent(in, dst))
        return QFile::setPermissions(dst, QFile::permissions(src));
    if (!in.seek(0))
        return false;
    QSaveFile out(dst);
    // Unbuffered: a buffered QSaveFile can commit a truncated copy as a success.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    char buf[64 * 1024];
    for (qint64 n; (n = in.read(buf, sizeof buf)) > 0;) {
        if (out.write(buf, n) != n) {
            out.cancelWriting();
            break;
        }
    }
    if (in.error() != QFileDevice::NoError)
        out.cancelWriting();
    if (!out.commit())
        return false;
    return QFile::setPermissions(dst, QFile::permissions(src));
}

namespace {

QByteArray nativeName(const QString &path)
{
    return encodeFileName(path);
}

// Length of the valid UTF-8 sequence at p (at most n bytes left), 0 if none.
int utf8Length(const unsigned char *p, qsizetype n)
{
    const unsigned char c = p[0];
    int len;
    char32_t min;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    char32_t cp = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString decodeFileName(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    // Nearly every name is plain ASCII or valid UTF-8: one check, then Qt's decoder.
    qsizetype i = 0;
    while (i < n) {
        const int len = utf8Length(p + i, n - i);
        if (len == 0)
            break;
        i += len;
    }
    if (i == n)
        return QString::fromUtf8(bytes);
    QString out = QString::fromUtf8(bytes.constData(), i);
    while (i < n) {
        const int len = utf8Length(p + i, n - i);
        if (len == 0) {
            out += QChar(char16_t(0xDC00 + p[i]));
            ++i;
        } else {
            out += QString::fromUtf8(bytes.constData() + i, len);
            i += len;
        }
    }
    return out;
}

QByteArray encodeFileName(const QString &name)
{
    bool escaped = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !name[i - 1].isHighSurrogate())) {
            escaped = true;
            break;
        }
    }
    if (!escaped)
        return name.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !name[i - 1].isHighSurrogate())) {
            out += QStringView(name).sliced(start, i - start).toUtf8();
            out += char(c - 0xDC00);
            start = i + 1;
        }
    }
    out += QStringView(name).sliced(start).toUtf8();
    return out;
}

QList<FolderEntry> listFolder(const QString &dir)
{
    QList<FolderEntry> entries;
    DIR *d = ::opendir(nativeName(dir).constData());
    if (!d)
        return entries;
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, 0) == 0)
                isDir = S_ISDIR(st.st_mode);
            else if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
        }
        entries.append({decodeFileName(QByteArray(name)), isDir});
    }
    ::closedir(d);
    return entries;
}

bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray src = nativeName(from);
    const QByteArray dst = nativeName(to);
    auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Some file systems do not offer it; anything else is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return fail(errno);
#endif
    // A new link is refused where the name is taken.
    if (::link(src.constData(), dst.constData()) == 0) {
        if (::unlink(src.constData()) == 0)
            return true;
        const int code = errno;
        ::unlink(dst.constData());
        return fail(code);
    }
    if (errno == EEXIST)
        return fail(EEXIST);
    // No links here either: look right before the rename.
    struct stat st {};
    if (::lstat(dst.constData(), &st) == 0)
        return fail(EEXIST);
    if (::rename(src.constData(), dst.constData()) == 0)
        return true;
    return fail(errno);
}

bool removeFile(const QString &path, QString *error)
{
    const QByteArray p = nativeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(EISDIR));
        return false;
    }
    if (::unlink(p.constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool entryExists(const QString &path)
{
    struct stat st {};
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

bool folderId(const QString &path, FolderId *id)
{
    struct stat st {};
    if (::stat(nativeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id->device = quint64(st.st_dev);
    id->inode = quint64(st.st_ino);
    return true;
}

} // namespace platform
