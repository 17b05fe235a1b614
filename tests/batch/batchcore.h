#pragma once

#include "common/renbatch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The batch's interpreter and its progress files (batch::engine, batchformat,
// batchrecord) in Qt's types, for the tests: they state cases and compare
// results in the texts a user sees.
namespace batch {

// names::matches, names::matchesExactly and names::applyMask.
bool matches(const QString &pattern, const QString &name);
bool matchesExactly(const QString &pattern, const QString &name);
std::optional<QString> applyMask(const QString &name, const QString &mask);

// batchformat::lineViews and batchformat::splitWordViews.
QStringList batchLines(const QByteArray &bytes);
QStringList splitWords(const QString &line);

// engine::Runner.
class Runner {
public:
    Runner();
    ~Runner();
    using BeforeRename = std::function<bool(const QString &newName)>;
    bool run(const QString &line, int n, QStringList *errors, const BeforeRename &beforeRename = {});

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A line run on its own, as line 1 of a batch.
bool runLine(const QString &line, QStringList *errors);
// Every line in order through one Runner, going on after a failed one; the
// number of failed lines.
int runLines(const QStringList &lines, QStringList *errors);
// A batch file run through one Runner, without a progress record; -1 (with a
// message) when the file cannot be read. *lineCount gets its number of lines.
int runFile(const QString &path, QStringList *errors, int *lineCount = nullptr);

// engine::runRecorded.
struct RecordedRun {
    enum class End { Finished, NotRead, Stopped, Cut };
    End end = End::NotRead;
    renbatch::Report report;
    QStringList messages;
    int resumedAfter = 0;
    QString problem;
};
RecordedRun runRecorded(const QString &batchPath, const QString &reportPath, int stopAfter = 0);

// The report's bytes (batchrecord::reportBytes).
QByteArray reportBytes(const renbatch::Report &report);

// The progress record and marker beside a batch (see batchrecord).
QString markerPathFor(const QString &batchPath);
// A marker of the kind that an earlier version left: the record's name and
// the line ("ren.run.57").
QString numberedMarkerPathFor(const QString &batchPath, int line);
QString unrecordedLineMessage(int line);
QByteArray journalHead(const QByteArray &batch, int lines);
QByteArray journalEntry(int line, const QStringList &messages);
struct Journal {
    int lines = 0;
    int done = 0;
    int failed = 0;
    QStringList messages;
    qsizetype wholeSize = 0;
};
std::optional<Journal> readJournal(const QByteArray &journal, const QByteArray &batch);

} // namespace batch
