// A seeded random run of title edits saved with their pages: reorders,
// insertions, removals, renames and their mixtures on indexes of up to 15
// titles with subtrees, each matched as Save matches them and carried out by
// the renumbering unit with the real ren.pif and interpreter. After every
// edit the project folder holds exactly the renumbered tree, byte for byte:
// every title opens its own node, no file is lost and none is left over.
//
// FENNICK_MOVES_SEED=n runs another seed; FENNICK_MOVES_EDITS=n another length.
#include "../batch/treemodel.h"

#include "authoring/renumbering.h"
#include "bytes.h"
#include "common/nodefile.h"
#include "common/renbatch.h"
#include "common/titlematch.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using treemodel::Files;

const QString Root = QStringLiteral("hlp#0");
constexpr int MostTitles = 15;

const QStringList Words = {"Alpha", "Beta",  "Gamma", "Delta", "Epsilon", "Zeta",  "Eta",   "Theta", "Iota",
                           "Kappa", "Lambda", "Mu",   "Nu",    "Xi",      "Omicron", "Pi",  "Rho",   "Sigma"};

QByteArray editorBytes(const QStringList &titles)
{
    // As the editor stores an index: no line break after the last title.
    return titles.join(QStringLiteral("\r\n")).toLatin1();
}

class Run {
public:
    explicit Run(quint32 seed) : rng(seed) {}

    QRandomGenerator rng;
    Files files; // the project folder as it must be
    int serial = 0;

    QString word() { return Words[int(rng.bounded(quint32(Words.size())))]; }

    // A node below key: none, a page, or an index of a few titles with nodes
    // of their own, at most two levels down. Every file's bytes are its own.
    void addNode(const QString &key, int depth)
    {
        const int kind = int(rng.bounded(10u));
        if (kind == 0)
            return;
        if (kind <= 5 || depth >= 2) {
            files.insert(key + QLatin1Char('h'), "page " + QByteArray::number(++serial) + "\r\n\xe9");
            return;
        }
        QStringList titles;
        const int n = 1 + int(rng.bounded(3u));
        for (int j = 1; j <= n; ++j)
            titles << word();
        files.insert(key + QLatin1Char('i'), editorBytes(titles));
        for (int j = 1; j <= n; ++j)
            addNode(key + QLatin1Char('#') + QString::number(j), depth + 1);
    }

    // Every index of the tree.
    QStringList indexes() const
    {
        QStringList keys;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (it.key().endsWith(QLatin1Char('i')))
                keys << it.key().chopped(1);
        return keys;
    }

    // One edit as an author makes it in the editor, sometimes several at once.
    QStringList edit(QStringList titles)
    {
        const int steps = rng.bounded(4u) == 0 ? 2 + int(rng.bounded(2u)) : 1;
        for (int s = 0; s < steps; ++s) {
            const int n = int(titles.size());
            auto at = [this](int size) { return int(rng.bounded(quint32(std::max(size, 1)))); };
            switch (n == 0 ? 2 : int(rng.bounded(8u))) {
            case 0: // two titles swap places
                if (n >= 2)
                    titles.swapItemsAt(at(n), at(n));
                break;
            case 1: // one title cut and pasted elsewhere
                titles.move(at(n), at(n));
                break;
            case 2: // a title typed in
                if (n < MostTitles)
                    titles.insert(at(n + 1), word());
                break;
            case 3: // a line removed
                titles.removeAt(at(n));
                break;
            case 4: // a title changed
                titles[at(n)] = word();
                break;
            case 5: // everything shuffled
                for (int i = n - 1; i > 0; --i)
                    titles.swapItemsAt(i, int(rng.bounded(quint32(i + 1))));
                break;
            case 6: { // a run of lines reversed
                const int a = at(n), b = at(n);
                std::reverse(titles.begin() + std::min(a, b), titles.begin() + std::max(a, b) + 1);
                break;
            }
            case 7: // a block of titles pasted at the end, up to the most
                while (titles.size() < MostTitles && rng.bounded(2u))
                    titles << word();
                break;
            }
        }
        return titles;
    }
};

} // namespace

class TestMovesRandom : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomEdits();

private:
    ScriptedDialogs m_dialogs; // the unit shows nothing
};

void TestMovesRandom::initTestCase()
{
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/ren.pif")),
             "a stray ren.pif lies beside the test executables");
}

void TestMovesRandom::randomEdits()
{
    bool given = false;
    const int seedGiven = qEnvironmentVariableIntValue("FENNICK_MOVES_SEED", &given);
    const quint32 seed = given ? quint32(seedGiven) : 23u;
    const int editsGiven = qEnvironmentVariableIntValue("FENNICK_MOVES_EDITS", &given);
    const int edits = given ? editsGiven : 500;
    const QString staged = qEnvironmentVariable("FENNICK_APP_DIR") + QLatin1Char('/');
    QTemporaryDir tmp;
    const QString app = tmp.path() + QStringLiteral("/app/");
    const QString project = app + QStringLiteral("demo/");
    QVERIFY(QDir().mkpath(project));
    for (const char *name : {"ren.pif", "batchrun"}) {
        QVERIFY2(QFile::copy(staged + QLatin1String(name), app + QLatin1String(name)), name);
        QVERIFY(QFile::setPermissions(app + QLatin1String(name), QFile::permissions(staged + QLatin1String(name))));
    }

    Run run(seed);
    QStringList rootTitles;
    for (int j = 1; j <= 12; ++j)
        rootTitles << run.word();
    run.files.insert(Root + QLatin1Char('i'), editorBytes(rootTitles));
    for (int j = 1; j <= 12; ++j)
        run.addNode(Root + QLatin1Char('#') + QString::number(j), 0);
    QVERIFY(treemodel::plant(project, run.files));

    Renumbering unit(app);
    QSignalSpy finished(&unit, &Renumbering::finished);
    int moved = 0, crossed = 0, batches = 0;
    for (int e = 1; e <= edits; ++e) {
        // The root most of the time, else any index of the tree.
        const QStringList keys = run.indexes();
        const QString key = run.rng.bounded(3u) ? Root : keys[int(run.rng.bounded(quint32(keys.size())))];
        const QStringList before = nodefile::splitItems(run.files.value(key + QLatin1Char('i')));
        const QStringList after = run.edit(before);
        const QByteArray bytes = editorBytes(after);
        const titlematch::Match match = titlematch::match(before, after);
        const QString what = QStringLiteral("seed %1, edit %2 of %3: [%4] to [%5]")
                                 .arg(seed)
                                 .arg(e)
                                 .arg(key, before.join(QLatin1Char(' ')), after.join(QLatin1Char(' ')));
        moved += match.moved;
        crossed += std::max(before.size(), after.size()) >= 10 && match.moved;

        Files expected = treemodel::renumber(run.files, key, [&](int m) { return match.to.value(m - 1); });
        expected.insert(key + QLatin1Char('i'), bytes);
        QCOMPARE(unit.moveTitles(QStringLiteral("demo/"), key, match.to, bytes), QString());
        unit.waitForBatch();
        ++batches;
        QVERIFY2(finished.size() == batches && finished.last().first().toString().isEmpty(), qPrintable(what));
        const Files now = treemodel::snapshot(project);
        QVERIFY2(now == expected, qPrintable(what + QStringLiteral("\nfolder: ") + now.keys().join(' ') +
                                             QStringLiteral("\nexpected: ") + expected.keys().join(' ')));

        // The new titles get nodes of their own, for later edits to move.
        run.files.clear();
        for (int j = 1; j <= after.size(); ++j)
            if (match.from[j - 1] == 0)
                run.addNode(key + QLatin1Char('#') + QString::number(j), key.count(QLatin1Char('#')) - 1);
        QVERIFY(treemodel::plant(project, run.files));
        run.files.insert(expected);
    }
    // The run met what it is for.
    QVERIFY2(moved > edits / 3, qPrintable(QString::number(moved)));
    QVERIFY2(crossed > edits / 10, qPrintable(QString::number(crossed)));
    qInfo("%d edits, %d with titles that moved, %d of those on lists of ten or more", edits, moved, crossed);
}

FENNICK_TEST_MAIN(TestMovesRandom)
#include "tst_moves_random.moc"
