/*
 * Examines a help folder and lists what is wrong with its viewer copy, its renumbering batch and
 * its node tree. check drives the work: it looks at the batch state, reads the tree, looks again,
 * and lets the checkers append Problem entries to lists that it owns. If a batch was at work
 * meanwhile, the tree findings are left out. Folder-level entries keep the order in which they
 * were found, tree entries are sorted by key, and both end up as lines that decide the status.
 */
#include "helptool/helpcheck.h"

#include "platform/fileops.h"
#include "helptool/batchwatch.h"
#include "helptool/helptree.h"
#include "common/nodekey.h"
#include "platform/nativename.h"
#include "platform/readfile.h"
#include "common/nodefile.h"
#include "common/renbatch.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace helpcheck {
namespace {

using helptree::Node;

// One line of the result, printed as "key: text". The key is a node key for tree problems, which
// are sorted by it, and a file name for folder-level ones, which are not sorted.
struct Problem {
    QString key;
    QString text;
};

QString withSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// The folder that holds dir.
QString parentFolder(const QString &dir)
{
    const QString path = platform::absolutePath(dir);
    // At least one character is kept, so the parent of "/help" is "/" and not an empty string.
    return path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1));
}

QString listed(const QStringList &names, int most)
{
    // Twelve names with most = 10 give the first ten and then " and 2 more"; a list within the
    // limit is shown whole.
    QStringList shown = names.mid(0, most);
    QString out = shown.join(QStringLiteral(", "));
    if (names.size() > most)
        out += QStringLiteral(" and %1 more").arg(names.size() - most);
    return out;
}

QString stamp(const QDateTime &t)
{
    // Printed to the second, while checkViewerCopy compares the full times, so two stamps that
    // differ by less can look equal in the message.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A project folder is a help that can be handed on: it needs a viewer copy
// that runs and is as new as the app folder's.
void checkViewerCopy(const QString &dir, QList<Problem> *out)
{
    // The name is appended to dir as it is, so dir must end in a slash; helptree::read sees to
    // that for tree.folder. Each test below returns once it has reported, so a call adds at most
    // one problem.
    const QString name = platform::ViewerExe;
    const platform::PathInfo copy = platform::pathInfo(dir + name);
    if (!copy.isFile) {
        out->append({name, QStringLiteral("no viewer copy in the folder; the help cannot be opened on its own")});
        return;
    }
    if (!copy.runnable) {
        out->append({name, QStringLiteral("the viewer copy may not be run (its run permission is not set)")});
        return;
    }
    const QString parent = parentFolder(dir);
    if (!isAppFolder(parent))
        return; // handed on: there is no app folder's viewer to compare with
    const platform::PathInfo original = platform::pathInfo(withSlash(parent) + name);
    // An app folder is recognised by other files than the viewer, so the viewer may be absent
    // there, and then there is nothing to compare.
    if (!original.isFile)
        return;
    // Only an older copy is reported for its time. One that is as new or newer is still compared
    // by size, but the contents are not read.
    if (copy.modified < original.modified)
        out->append({name, QStringLiteral("the viewer copy is older than the app folder's (%1, the app folder's %2)")
                               .arg(stamp(copy.modified), stamp(original.modified))});
    else if (copy.size != original.size)
        out->append({name, QStringLiteral("the viewer copy differs from the app folder's (%1 bytes, the app "
                                          "folder's %2 bytes)")
                               .arg(copy.size)
                               .arg(original.size)});
}

// The report of the last renumbering batch lies beside ren.bat in the app
// folder, and is written again by the next one. It concerns this project when
// the batch's lines name this project's folder.
const QString &BatchName = renbatch::BatchName;

// running: a batch ran (held the lock) before or while the tree was read.
void checkBatch(const QString &dir, const QString &appDir, bool running, QList<Problem> *out)
{
    // Returns before the batch and its report are read, since a batch at work may still change
    // them. check skips the tree in this case, so this line is what keeps the result from being
    // Clean.
    if (running) {
        out->append({BatchName, QStringLiteral("a renumbering batch is running in the app folder; node files may be "
                                               "half renumbered: check again when it has ended")});
        return;
    }
    // The form in which a batch's projects are listed: "/app/proj/" gives "proj/".
    const QString project = QDir(dir).dirName() + QLatin1Char('/');
    // A batch cut off before its end (killed, the power lost) leaves the tree
    // half renumbered until fennick finishes it.
    try {
        if (const std::optional<renbatch::UnfinishedBatch> cut = batchwatch::interruptedFor(appDir, dir))
            out->append({BatchName, QStringLiteral("a renumbering batch for this project was interrupted after %1 of "
                                                   "its %2 lines; its node files are half renumbered: start fennick "
                                                   "to finish it")
                                        .arg(cut->done)
                                        .arg(cut->lines)});
    } catch (const StoreError &e) {
        // The failure becomes a line of the result, so the rest of the check still runs. An
        // interrupted batch does not end the function either, and a failed report can add a second
        // line.
        out->append({BatchName, QString::fromUtf8(e.what())});
    }
    const QString reportPath = withSlash(appDir) + renbatch::ReportName;
    const platform::FileRead bytes = platform::readRegularFile(reportPath, batchformat::ReportReadLimit);
    // A report that is absent or cannot be read is no problem in itself, and neither is one that
    // does not parse, below.
    if (bytes.status != platform::FileRead::Ok)
        return;
    const std::optional<renbatch::Report> report = renbatch::parseReport(bytes.bytes);
    if (!report || report->ok())
        return;
    // Read only after the report has shown a failure, to learn whether this project was part of
    // it. The limit is 64 MiB, or 67,108,864 bytes; if the read does not end in Ok, no line is
    // added.
    const platform::FileRead batch = platform::readRegularFile(withSlash(appDir) + BatchName, 64 * 1024 * 1024);
    if (batch.status != platform::FileRead::Ok || !renbatch::namedFolders(appDir, batch.bytes).projects.contains(project))
        return;
    out->append({renbatch::ReportName,
                 QStringLiteral("the last renumbering batch for this project failed (%1); its node files may not "
                                "match the titles: see %2")
                     .arg(report->read ? QStringLiteral("%1 of %2 lines").arg(report->failed).arg(report->lines)
                                       : QStringLiteral("the batch could not be read"),
                          reportPath)});
}

void checkTree(const helptree::Tree &tree, QList<Problem> *out)
{
    // One node can add several lines, such as a shadowed file and blank titles. They share a key,
    // and the stable sort in check keeps them in this order.
    for (const Node &node : tree.nodes) {
        switch (node.kind) {
        case Node::Missing:
            // helptree::read gives the parent -1 to the root alone, which no title names, so its
            // message speaks of the files instead.
            if (node.parent < 0)
                out->append({node.key, QStringLiteral("no root node file (%1i or %1h); the viewer reports \"HELP NOT "
                                                      "FOUND\"")
                                           .arg(node.key)});
            else
                out->append({node.key, QStringLiteral("the title \"%1\" has no node file; the reader sees \"Topic not "
                                                      "found\"")
                                           .arg(helptree::printable(node.title))});
            break;
        case Node::Unreadable:
            out->append({node.key, node.error});
            break;
        case Node::Index:
        case Node::Final:
            break;
        }
        // The single arg fills both places of %1: for the key hlp#0#1 the line names hlp#0#1i and
        // hlp#0#1h.
        if (node.shadowedFinal)
            out->append({node.key, QStringLiteral("both %1i and %1h exist; the index is shown and %1h never is")
                                       .arg(node.key)});
        QStringList blank;
        // n counts from 1 to match the line numbers a reader sees in the file, hence n - 1 for the
        // list. Only readable indexes have titles, so other nodes pass through without a finding.
        for (int n = 1; n <= node.titles.size(); ++n)
            if (node.titles.at(n - 1).trimmed().isEmpty())
                blank << QString::number(n);
        if (blank.size() == 1)
            out->append({node.key, QStringLiteral("a blank title at line %1 of %2").arg(blank.first(), node.fileName)});
        else if (!blank.isEmpty())
            out->append({node.key, QStringLiteral("blank titles at lines %1 of %2").arg(listed(blank, 10), node.fileName)});
    }
    // A group's key is the first one on the files' path that is not a readable index, so after
    // sorting its line stands near the place where the tree breaks off.
    for (const helptree::Orphans &group : tree.orphans)
        out->append({group.key, QStringLiteral("%1 that no title reaches: %2")
                                    .arg(group.fileNames.size() == 1
                                             ? QStringLiteral("1 node file")
                                             : QStringLiteral("%1 node files").arg(group.fileNames.size()),
                                         listed(group.fileNames, 10))});
}

} // namespace

bool isAppFolder(const QString &folder)
{
    const QString dir = withSlash(folder);
    // Either file is enough. batchwatch::appFolderOf applies this test to a folder and to its
    // parent, so a change here also changes where batches are looked for.
    return platform::filePresent(dir + renbatch::StarterName) ||
           platform::filePresent(dir + QStringLiteral("fennick"));
}

Result check(const QString &folder)
{
    Result result;
    // The lock's state comes first: a tree read while a batch runs is half
    // renumbered, which says nothing of the help.
    const QString appDir = batchwatch::appFolderOf(folder);
    // False for the app folder's own help as well as for a help that lies outside any app folder;
    // neither has a batch to check.
    const bool inAppFolder = !appDir.isEmpty();
    const batchwatch::Look before = batchwatch::look(appDir);
    helptree::Tree tree;
    QString error;
    // The last argument leaves out the texts of final nodes, which no check here uses. On failure
    // there are no lines, and the summary carries the reason.
    if (!helptree::read(folder, &tree, &error, false)) {
        result.status = Unreadable;
        result.summary = error;
        return result;
    }

    // A batch may have begun, or come and gone, while the tree was read.
    const bool running = batchwatch::batchBetween(before, batchwatch::look(appDir));

    // Kept apart from the tree's problems because these must come first and their keys are file
    // names, which keyLess is not meant to order.
    QList<Problem> folderWide;
    if (!isAppFolder(tree.folder)) {
        checkViewerCopy(tree.folder, &folderWide);
        if (inAppFolder)
            checkBatch(tree.folder, appDir, running, &folderWide);
    }

    QList<Problem> problems;
    // With an empty appDir both looks are empty, so running is true only for a project folder, and
    // checkBatch has reported it by now.
    if (!running)
        checkTree(tree, &problems);
    // Tree order; the walk's own order is kept among lines of one key.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem &a, const Problem &b) { return helptree::keyLess(a.key, b.key); });

    for (const Problem &p : std::as_const(folderWide))
        result.lines << p.key + QStringLiteral(": ") + p.text;
    for (const Problem &p : std::as_const(problems))
        result.lines << p.key + QStringLiteral(": ") + p.text;

    // nodeFiles includes the files that no title reaches, so the total can exceed the number of
    // files the viewer would show.
    const QString files = tree.nodeFiles == 1 ? QStringLiteral("1 node file")
                                              : QStringLiteral("%1 node files").arg(tree.nodeFiles);
    // The status follows from the lines alone, so a new check only has to append a Problem to one
    // of the two lists to be counted.
    if (result.lines.isEmpty()) {
        result.status = Clean;
        result.summary = QStringLiteral("%1 checked: no problems.").arg(files);
    } else {
        result.status = Problems;
        result.summary = QStringLiteral("%1 checked: %2.")
                             .arg(files, result.lines.size() == 1 ? QStringLiteral("1 problem")
                                                                  : QStringLiteral("%1 problems").arg(result.lines.size()));
    }
    return result;
}

} // namespace helpcheck
