/*
 * Puts the batch engine, its format and its record functions behind Qt types: texts are encoded to
 * native byte strings on the way in, and results and messages are decoded on the way out. The free
 * functions keep nothing between calls; a Runner keeps one engine runner for as long as it lives.
 * Runs of several lines share one loop that feeds a single Runner in order, while a recorded run
 * hands the paths to the engine and only translates its result.
 */
#include "batchcore.h"

#include "batch/batchengine.h"
#include "batch/names.h"
#include "common/batchformat.h"
#include "common/batchrecord.h"
#include "platform/nativename.h"

#include <QFile>

#include <string>
#include <string_view>

namespace batch {
namespace {

using platform::decodeNativeString;
using platform::decodeNativeStrings;
using platform::encodeNativeString;
using platform::encodeNativeStrings;

// A null list means that the caller wants no messages. Otherwise they are added behind those
// already there, so one list can gather the messages of a whole batch.
void appendTexts(QStringList *to, const engine::Strings &from)
{
    if (to)
        *to += decodeNativeStrings(from);
}

// The view borrows the array's memory, so bytes must outlive it. The size is passed along, so a
// zero byte does not end the text early.
std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

template <typename Lines>
int runAll(const Lines &lines, QStringList *errors)
{
    Runner runner;
    int failed = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!runner.run(lines[i], int(i) + 1, errors))
            ++failed;
    return failed;
}

} // namespace

bool matches(const QString &pattern, const QString &name)
{
    return names::matches(encodeNativeString(pattern), encodeNativeString(name));
}

bool matchesExactly(const QString &pattern, const QString &name)
{
    return names::matchesExactly(encodeNativeString(pattern), encodeNativeString(name));
}

// No value stays distinct from an empty name.
std::optional<QString> applyMask(const QString &name, const QString &mask)
{
    const std::optional<std::string> out = names::applyMask(encodeNativeString(name), encodeNativeString(mask));
    return out ? std::optional<QString>(decodeNativeString(*out)) : std::nullopt;
}

QStringList batchLines(const QByteArray &bytes)
{
    // The views point into bytes, so the texts are copied out before this function returns.
    const std::vector<std::string_view> lines = batchformat::lineViews(view(bytes));
    return decodeNativeStrings(std::vector<std::string>(lines.begin(), lines.end()));
}

QStringList splitWords(const QString &line)
{
    // Both strings are named locals because the views in words need storage that lasts until they
    // are copied below.
    const std::string bytes = encodeNativeString(line);
    std::vector<std::string_view> words;
    std::string unquoted;
    batchformat::splitWordViews(bytes, &words, &unquoted);
    return decodeNativeStrings(std::vector<std::string>(words.begin(), words.end()));
}

struct Runner::State {
    engine::Runner runner;
};

Runner::Runner() : state_(std::make_unique<State>()) {}

// Defined here, where State is complete, as unique_ptr needs to delete it.
Runner::~Runner() = default;

bool Runner::run(const QString &line, int n, QStringList *errors, const BeforeRename &beforeRename)
{
    engine::Runner::BeforeRename before;
    // Without a callback, before stays empty. The lambda holds beforeRename by reference, so it is
    // valid only during this call.
    if (beforeRename)
        before = [&beforeRename](std::string_view newName) { return beforeRename(decodeNativeString(newName)); };
    engine::Strings lineErrors;
    const bool ok = state_->runner.run(encodeNativeString(line), n, &lineErrors, before);
    appendTexts(errors, lineErrors);
    return ok;
}

bool runLine(const QString &line, QStringList *errors)
{
    return Runner().run(line, 1, errors);
}

int runLines(const QStringList &lines, QStringList *errors)
{
    return runAll(lines, errors);
}

int runFile(const QString &path, QStringList *errors, int *lineCount)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errors)
            *errors << file.errorString();
        // -1 cannot be mistaken for a count of failed lines, where 0 means that none failed.
        // *lineCount is left untouched.
        return -1;
    }
    const QStringList lines = batchLines(file.readAll());
    if (lineCount)
        *lineCount = int(lines.size());
    return runAll(lines, errors);
}

RecordedRun runRecorded(const QString &batchPath, const QString &reportPath, int stopAfter)
{
    const engine::RecordedRun r =
        engine::runRecorded(encodeNativeString(batchPath), encodeNativeString(reportPath), stopAfter);
    RecordedRun run;
    // Mapped by name, so the two enums need not list their values in the same order.
    switch (r.end) {
    case engine::RecordedRun::End::Finished: run.end = RecordedRun::End::Finished; break;
    case engine::RecordedRun::End::NotRead: run.end = RecordedRun::End::NotRead; break;
    case engine::RecordedRun::End::Stopped: run.end = RecordedRun::End::Stopped; break;
    case engine::RecordedRun::End::Cut: run.end = RecordedRun::End::Cut; break;
    }
    run.report.read = r.report.read;
    run.report.failed = r.report.failed;
    run.report.lines = r.report.lines;
    appendTexts(&run.report.messages, r.report.messages);
    appendTexts(&run.messages, r.messages);
    run.resumedAfter = r.resumedAfter;
    run.problem = decodeNativeString(r.problem);
    return run;
}

QByteArray reportBytes(const renbatch::Report &report)
{
    batchrecord::Report r;
    r.read = report.read;
    r.failed = report.failed;
    r.lines = report.lines;
    r.messages = encodeNativeStrings(report.messages);
    return QByteArray::fromStdString(batchrecord::reportBytes(r));
}

QString markerPathFor(const QString &batchPath)
{
    return decodeNativeString(batchrecord::markerPathFor(encodeNativeString(batchPath)));
}

QString numberedMarkerPathFor(const QString &batchPath, int line)
{
    // The name is built here from the record's path, not by batchrecord as in markerPathFor.
    return renbatch::journalPathFor(batchPath) + QLatin1Char('.') + QString::number(line);
}

QString unrecordedLineMessage(int line)
{
    return decodeNativeString(batchrecord::unrecordedLineMessage(line));
}

QByteArray journalHead(const QByteArray &batch, int lines)
{
    return QByteArray::fromStdString(batchrecord::journalHead(view(batch), lines));
}

QByteArray journalEntry(int line, const QStringList &messages)
{
    return QByteArray::fromStdString(batchrecord::journalEntry(line, encodeNativeStrings(messages)));
}

std::optional<Journal> readJournal(const QByteArray &journal, const QByteArray &batch)
{
    const std::optional<batchrecord::Journal> j = batchrecord::readJournal(view(journal), view(batch));
    // An empty result is passed on as such, distinct from a journal whose done is 0.
    if (!j)
        return std::nullopt;
    Journal out;
    out.lines = j->lines;
    out.done = j->done;
    out.failed = j->failed;
    out.messages = decodeNativeStrings(j->messages);
    out.wholeSize = qsizetype(j->wholeSize);
    return out;
}

} // namespace batch
