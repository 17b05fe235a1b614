// Saving a 1 MB final node through the store, beside writing the same bytes to
// a new file and renaming it over the old one.

#include "benchcommon.h"
#include "common/nodefile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The floor: the bytes go to a fresh file beside the target, which is then
// renamed over it.
// With sync, the data reach the disk before the rename, as the store does it
// so that a crash of the machine never leaves an empty or partial node.
bool plainWriteRename(const QByteArray &path, const QByteArray &bytes, bool sync = false)
{
    const QByteArray tmp = path + ".new";
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), bytes.size()) == bytes.size() && (!sync || ::fdatasync(fd) == 0);
    return ::close(fd) == 0 && ok && ::rename(tmp.constData(), path.constData()) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // About 1 MB of page text, in lines of 70 characters, with a few characters
    // beyond ASCII as real pages have.
    QString text;
    const QString line = QStringLiteral("A page of help text with caf\u00e9, na\u00efve and \u20ac sums, line ");
    for (int i = 0; text.size() < 1000 * 1000; ++i)
        text += line + QString::number(i).rightJustified(8, QLatin1Char('0')) + QLatin1Char('\n');
    const QByteArray bytes = nodefile::fromEditorText(text);

    const QString node = dir.filePath(QStringLiteral("hlp#0#1h"));
    const QByteArray plain = QFile::encodeName(dir.filePath(QStringLiteral("plain#0#1h")));
    const int reps = 25;
    nodefile::writeText(node, text);
    plainWriteRename(plain, bytes);

    bool ok = true;
    const std::vector<double> t = bench::interleavedMs(reps, {[&] { nodefile::writeText(node, text); },
                                                              [&] { ok = plainWriteRename(plain, bytes) && ok; },
                                                              [&] { ok = plainWriteRename(plain, bytes, true) && ok; }});
    const double store = t[0], floor = t[1], synced = t[2];
    if (!ok || nodefile::readBytes(node) != bytes) {
        std::fprintf(stderr, "bench_save: the files written differ from the bytes\n");
        return 1;
    }
    bench::row(QStringLiteral("4 save 1 MB final node (nodefile::writeText)"), bench::ms(store), bench::ms(floor),
               store / floor, 2.0);
    bench::row(QStringLiteral("4 the same, floor synced to disk before the rename"), bench::ms(store),
               bench::ms(synced), store / synced, 2.0);
    return 0;
}
