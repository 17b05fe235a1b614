/*
 * Each function here encodes its Qt strings to native bytes, calls its counterpart in the engine
 * or in names, and decodes what comes back. Messages take one path: the engine fills a local list,
 * which is decoded and added to the caller's once the call returns. Only Runner keeps state
 * between calls, since the engine runner it owns holds the folder listings from line to line.
 */
#include "batch/batchcore.h"

#include "batch/batchengine.h"
#include "batch/names.h"
#include "platform/nativename.h"

#include <string>
#include <string_view>

// The interpreter works on names in their own bytes; these hand its work to
// the programs and tests in Qt's types.
namespace batch {
namespace {

using platform::decodeNativeString;

std::string bytesOf(const QString &text)
{
    return platform::encodeNativeString(text);
}

// Adds to what the list already holds, so one list can gather messages over several calls; a null
// list drops them.
void appendTexts(QStringList *to, const engine::Strings &from)
{
    if (to)
        *to += platform::decodeNativeStrings(from);
}

} // namespace

bool matches(const QString &pattern, const QString &name)
{
    return names::matches(bytesOf(pattern), bytesOf(name));
}

bool matchesExactly(const QString &pattern, const QString &name)
{
    return names::matchesExactly(bytesOf(pattern), bytesOf(name));
}

std::optional<QString> applyMask(const QString &name, const QString &mask)
{
    const std::optional<std::string> out = names::applyMask(bytesOf(name), bytesOf(mask));
    // A refused mask such as "a*b" stays nothing rather than becoming an empty name.
    return out ? std::optional<QString>(decodeNativeString(*out)) : std::nullopt;
}

bool runLine(const QString &line, QStringList *errors)
{
    engine::Strings lineErrors;
    const bool ok = engine::runLine(bytesOf(line), &lineErrors);
    appendTexts(errors, lineErrors);
    return ok;
}

struct Runner::State {
    engine::Runner runner;
};

Runner::Runner() : state_(std::make_unique<State>()) {}

// Defaulted here because unique_ptr can delete State only where the type is complete.
Runner::~Runner() = default;

bool Runner::run(const QString &line, int n, QStringList *errors, const BeforeRename &beforeRename)
{
    engine::Runner::BeforeRename before;
    // An empty callback is left unwrapped: the engine would take the wrapper for a real one, and
    // calling it would throw bad_function_call at the first rename.
    if (beforeRename)
        before = [&beforeRename](std::string_view newName) { return beforeRename(decodeNativeString(newName)); };
    engine::Strings lineErrors;
    const bool ok = state_->runner.run(bytesOf(line), n, &lineErrors, before);
    appendTexts(errors, lineErrors);
    return ok;
}

int runLines(const QStringList &lines, QStringList *errors)
{
    engine::Strings lineErrors;
    const int failed = engine::runLines(platform::encodeNativeStrings(lines), &lineErrors);
    appendTexts(errors, lineErrors);
    return failed;
}

int runFile(const QString &path, QStringList *errors, int *lineCount)
{
    engine::Strings lineErrors;
    const int failed = engine::runFile(bytesOf(path), &lineErrors, lineCount);
    appendTexts(errors, lineErrors);
    return failed;
}

RecordedRun runRecorded(const QString &batchPath, const QString &reportPath, int stopAfter)
{
    const engine::RecordedRun r = engine::runRecorded(bytesOf(batchPath), bytesOf(reportPath), stopAfter);
    RecordedRun run;
    // The two End enums are distinct types; mapping by name keeps them independent of each other's
    // order.
    switch (r.end) {
    case engine::RecordedRun::End::Finished: run.end = RecordedRun::End::Finished; break;
    case engine::RecordedRun::End::NotRead: run.end = RecordedRun::End::NotRead; break;
    case engine::RecordedRun::End::Stopped: run.end = RecordedRun::End::Stopped; break;
    case engine::RecordedRun::End::Cut: run.end = RecordedRun::End::Cut; break;
    }
    run.report.read = r.report.read;
    // The engine sets read and failed only after the last line, so after a cut run this is not the
    // count of failures so far.
    run.report.failed = r.report.failed;
    run.report.lines = r.report.lines;
    appendTexts(&run.report.messages, r.report.messages);
    appendTexts(&run.messages, r.messages);
    run.resumedAfter = r.resumedAfter;
    // Can be filled beside NotRead too, when the report on an unreadable batch could not be
    // written.
    run.problem = decodeNativeString(r.problem);
    return run;
}

} // namespace batch
