// Finding in a help of 10,000 pages of 2 KB: from the key press that
// completes the words in the viewer's Find window until the list of topics is
// complete and painted, beside reading every node file once and matching the
// words in one plain loop, and beside `grep -ril` over the same files. Then
// the time from a key press to the first topic shown, when it is on the
// first page. Runs in a real window when the platform is xcb.

#include "benchcommon.h"
#include "viewer/finddlg.h"
#include "common/nodefile.h"
#include "viewer/quorvel1.h"
#include "viewer/topicsearch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using quorvel::TForm1;

namespace {

constexpr int Chapters = 100;
constexpr int PagesPerChapter = 100;
constexpr int PageBytes = 2048;
constexpr int Reps = 9;

// The words typed; the last letter is the timed key press. Both words stand
// together only in the last two pages, so every page is read before the list
// is complete; one page in the middle holds one of them alone.
const QString Typed = QStringLiteral("quokka marsupial");
constexpr int Hits = 2;
// Pages that hold the first word, as grep finds them.
constexpr int GrepHits = 3;
// A word of the first page alone.
const QString FirstPageWord = QStringLiteral("wombat");
// The most the first topic may take to show.
constexpr double FirstHitMs = 50;

// A page of about PageBytes of everyday words in lines of some 60 bytes.
QByteArray page(unsigned seed, const QByteArray &extra)
{
    static const char *const words[] = {
        "the",    "project", "folder", "topic",  "index",  "title", "press",  "Next",   "Back",  "save",
        "editor", "window",  "reader", "author", "help",   "list",  "item",   "insert", "delete", "node",
        "file",   "text",    "page",   "viewer", "double", "click", "select", "open",   "when",  "with",
        "every",  "line",    "break",  "final",  "tree",   "name",  "number", "order",  "moves", "keeps"};
    QByteArray out = extra;
    QByteArray line;
    unsigned x = seed * 2654435761u + 1;
    while (out.size() < PageBytes) {
        x = x * 1103515245u + 12345u;
        line += words[(x >> 16) % (sizeof words / sizeof *words)];
        line += ' ';
        if (line.size() > 60) {
            out += line + "\r\n";
            line.clear();
        }
    }
    out.truncate(PageBytes);
    return out;
}

// The help, and the list of every node file in it.
bool makeHelp(const QString &dir, QStringList *files)
{
    QByteArray root;
    for (int c = 1; c <= Chapters; ++c)
        root += "Chapter " + QByteArray::number(c) + "\r\n";
    *files << dir + "hlp#0i";
    if (!bench::writeFile(files->last(), root))
        return false;
    for (int c = 1; c <= Chapters; ++c) {
        const QString chapter = dir + "hlp#0#" + QString::number(c);
        QByteArray titles;
        for (int p = 1; p <= PagesPerChapter; ++p) {
            titles += "Page " + QByteArray::number(c) + "." + QByteArray::number(p) + "\r\n";
            const int n = (c - 1) * PagesPerChapter + p;
            QByteArray extra;
            if (n > Chapters * PagesPerChapter - Hits)
                extra = "A quokka is a small marsupial.\r\n";
            else if (n == Chapters * PagesPerChapter / 2)
                extra = "A quokka alone.\r\n";
            else if (n == 1)
                extra = "A wombat digs.\r\n";
            *files << chapter + "#" + QString::number(p) + "h";
            if (!bench::writeFile(files->last(), page(unsigned(n), extra)))
                return false;
        }
        *files << chapter + "i";
        if (!bench::writeFile(files->last(), titles))
            return false;
    }
    return true;
}

// The floor: every node file read once through the store and its words
// matched, titles and pages alike.
int readAndMatch(const QStringList &files, const QStringList &words)
{
    int hits = 0;
    for (const QString &f : files) {
        if (f.endsWith(QLatin1Char('i'))) {
            for (const QString &title : nodefile::splitItems(nodefile::readBytes(f, TForm1::MaxIndexBytes)))
                hits += topicsearch::holdsAll(words, title, QString());
        } else {
            hits += topicsearch::holdsAll(words, QString(),
                                          nodefile::toEditorText(nodefile::readBytes(f, TForm1::MaxNodeBytes)));
        }
    }
    return hits;
}

// The other floor: grep listing the files that hold the first word, letter
// case ignored, in the C locale (bytes, as the pages are).
int grepFiles(const QString &dir, const QString &word)
{
    QProcess grep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    grep.setProcessEnvironment(env);
    grep.start(QStringLiteral("grep"), {QStringLiteral("-ril"), QStringLiteral("--"), word, dir});
    if (!grep.waitForFinished(60000))
        return -1;
    return int(grep.readAllStandardOutput().count('\n'));
}

// Notes the first paint of the list after the search has ended, or (when
// firstTopic) the first paint that shows a topic.
class PaintWatch : public QObject {
public:
    PaintWatch(TFindDlg *dlg) : m_dlg(dlg) {}
    bool painted = false;
    bool firstTopic = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && (firstTopic ? m_dlg->ListBox1->count() > 0 : !m_dlg->searching()))
            painted = true;
        return QObject::eventFilter(o, e);
    }

private:
    TFindDlg *m_dlg;
};

void key(QWidget *w, Qt::Key k, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList files;
    if (!dir.isValid() || !makeHelp(dir.path() + QLatin1Char('/'), &files)) {
        std::fprintf(stderr, "bench_find: cannot write the help\n");
        return 1;
    }
    const QStringList words = topicsearch::wordsOf(Typed);

    TForm1 form(dir.path() + QLatin1Char('/'), {QStringLiteral("Bench")});
    form.show();
    form.activateWindow();
    form.FindTopic();
    auto *dlg = form.findChild<TFindDlg *>();
    if (!dlg || !dlg->isVisible()) {
        std::fprintf(stderr, "bench_find: no Find window\n");
        return 1;
    }
    PaintWatch watch(dlg);
    dlg->ListBox1->viewport()->installEventFilter(&watch);

    // All but the last letter of words typed, and that search run out,
    // untimed; then the last letter, timed until the watch has seen its paint.
    auto typeLast = [&](const QString &words) {
        dlg->Edit1->setText(words.chopped(1));
        while (dlg->searching())
            QApplication::processEvents();
        QApplication::processEvents();
        watch.painted = false;
        return bench::medianMs(1, [&] {
            key(dlg->Edit1, Qt::Key(words.back().toUpper().unicode()), words.right(1));
            while (!watch.painted)
                QApplication::processEvents();
        });
    };

    std::vector<double> figure, floor, grepFloor, firstHit;
    int floorHits = 0;
    int grepHits = 0;
    int firstHits = 0;
    for (int rep = 0; rep < Reps; ++rep) {
        // Interleaved, so that all meet the machine in the same state.
        floor.push_back(bench::medianMs(1, [&] { floorHits = readAndMatch(files, words); }));
        grepFloor.push_back(bench::medianMs(1, [&] { grepHits = grepFiles(dir.path(), words.first()); }));
        watch.firstTopic = true;
        firstHit.push_back(typeLast(FirstPageWord));
        firstHits = dlg->ListBox1->count();
        watch.firstTopic = false;
        figure.push_back(typeLast(Typed));
    }
    if (dlg->Edit1->text() != Typed || dlg->ListBox1->count() != Hits || floorHits != Hits || grepHits != GrepHits
        || firstHits < 1) {
        std::fprintf(stderr, "bench_find: found %d topics, the floor %d, grep %d, the first page's word %d; "
                             "expected %d, %d, %d, 1\n",
                     dlg->ListBox1->count(), floorHits, grepHits, firstHits, Hits, Hits, GrepHits);
        return 1;
    }
    const double f = bench::median(figure);
    const double fl = bench::median(floor);
    const double g = bench::median(grepFloor);
    const double first = bench::median(firstHit);
    bench::row(QStringLiteral("6 find in 10,000 pages of 2 KB: quorvel2 Find window"), bench::ms(f), bench::ms(fl),
               f / fl, 2.0);
    bench::row(QStringLiteral("6 the same (floor: grep -ril over the same files)"), bench::ms(f), bench::ms(g), f / g,
               1.5);
    bench::row(QStringLiteral("6 find, key press to the first topic shown, on the first page (floor: 50 ms)"),
               bench::ms(first), bench::ms(FirstHitMs), first / FirstHitMs, 1.0);
    return 0;
}
