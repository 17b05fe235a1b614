#include "batch/batchengine.h"

#include "batch/names.h"
#include "common/batchformat.h"
#include "platform/posixfile.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace batch::engine {
namespace posix = platform::posix;
namespace {

using names::keyOf;

// A file read whole into a string, or a message why it could not be.
class IntoString final : public posix::ReadBuffer {
public:
    explicit IntoString(std::string &bytes) : m_bytes(bytes) {}
    char *resize(std::int64_t n) override
    {
        m_bytes.resize(size_t(n));
        return m_bytes.data();
    }

private:
    std::string &m_bytes;
};

bool readWhole(const std::string &path, std::string *bytes, std::string *error)
{
    IntoString into(*bytes);
    const posix::ReadOutcome r = posix::readRegular(path.c_str(), std::int64_t(1) << 60, into);
    if (r.status == posix::ReadStatus::Ok)
        return true;
    *error = posix::storeMessage(r.opened && r.status == posix::ReadStatus::Failed ? "read" : "open", path,
                         posix::readReason(r));
    return false;
}

// A pattern argument split into its folder (kept literally, ending in "/") and
// the file-name pattern after its last "/".
struct Target {
    std::string_view dir;
    std::string_view pattern;
};

Target splitTarget(std::string_view arg)
{
    const size_t slash = arg.rfind('/');
    if (slash == std::string_view::npos)
        return {"./", arg};
    return {arg.substr(0, slash + 1), arg.substr(slash + 1)};
}

// dir + name in buffer, for a system call; the buffer is used again for the
// next path, sparing an allocation per file.
const char *pathIn(std::string &buffer, std::string_view dir, std::string_view name)
{
    buffer.assign(dir).append(name);
    return buffer.c_str();
}

// The entries of one folder, listed once per batch and kept up to date as lines
// delete and rename, so that a line costs a lookup rather than a listing. Keyed by
// the case-folded name, which puts every name that a pattern's fixed start can
// match in one run of keys. Folders are kept too: a rename never lands on one.
class FolderIndex {
    struct Item {
        std::string name;
        bool isFile = true;
        int addedBy = 0; // the line (from 1) whose rename made this name; 0 for listed names
    };
    using Names = std::multimap<std::string, Item>;

public:
    using Entry = Names::iterator;

    explicit FolderIndex(const std::string &dir)
    {
        // Sorted first and added in order: each name then goes in at the end
        // without a search. Their order is sorted, not the entries: moving
        // two strings for every swap cost more than the compares.
        std::vector<std::pair<std::string, Item>> listed;
        posix::forEachEntry(dir.c_str(), [&listed](const char *name, bool isDir) {
            listed.emplace_back(keyOf(name), Item{name, !isDir, 0});
        });
        std::vector<std::uint32_t> order(listed.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&listed](std::uint32_t a, std::uint32_t b) { return listed[a].first < listed[b].first; });
        for (const std::uint32_t i : order)
            names_.emplace_hint(names_.end(), std::move(listed[i].first), std::move(listed[i].second));
    }

    // The files whose names match pattern: those that match it letter for
    // letter first (a line means them before a stray that differs in case),
    // each group in name order.
    std::vector<Entry> filesMatching(std::string_view pattern)
    {
        const size_t wild = pattern.find_first_of("*?");
        const std::string fixed = keyOf(pattern.substr(0, wild));
        std::vector<Entry> found;
        for (auto it = names_.lower_bound(fixed); it != names_.end() && it->first.compare(0, fixed.size(), fixed) == 0;
             ++it)
            if (it->second.isFile && names::matches(pattern, it->second.name))
                found.push_back(it);
        if (found.size() > 1) {
            std::sort(found.begin(), found.end(), [](Entry a, Entry b) { return a->second.name < b->second.name; });
            std::stable_partition(found.begin(), found.end(),
                                  [&pattern](Entry e) { return names::matchesExactly(pattern, e->second.name); });
        }
        return found;
    }

    // The name (other than self) that stands in the way of newName, or nothing.
    // Never overwritten: a file of exactly that name, and one that this line
    // has just given a name that differs only in letter case (the file the line
    // meant first). A stray that differs only in case and was there before does
    // not stop a node file from reaching its number. *place is where an entry of
    // newName's key goes (see addFile).
    std::optional<std::string> obstacle(const std::string &key, const std::string &newName, Entry self, int line,
                                        Entry *place)
    {
        *place = names_.lower_bound(key);
        for (auto it = *place; it != names_.end() && it->first == key; ++it)
            if (it != self && (it->second.name == newName || it->second.addedBy == line))
                return it->second.name;
        return std::nullopt;
    }

    void remove(Entry e) { names_.erase(e); }

    // After a failure: a file that someone else took away meanwhile is no
    // longer there for later lines to find.
    void forgetIfGone(Entry e, std::string_view dir)
    {
        std::string path;
        if (!posix::entryExists(pathIn(path, dir, e->second.name)))
            names_.erase(e);
    }

    // place from obstacle(), with nothing removed since.
    void addFile(Entry place, std::string key, const std::string &name, int line)
    {
        names_.emplace_hint(place, std::move(key), Item{name, true, line});
    }

private:
    Names names_;
};

// The folders that a batch has listed so far. Every spelling of one folder
// (relative, absolute, through a link) shares one index, found by the
// folder's identity, so a change made through one is seen through the others.
class Folders {
public:
    using Id = std::pair<std::uint64_t, std::uint64_t>;

    FolderIndex *find(std::string_view dir) const
    {
        const auto known = byText_.find(dir);
        return known == byText_.end() ? nullptr : known->second;
    }

    FolderIndex &add(std::string_view dir, const Id &id)
    {
        auto it = byId_.find(id);
        if (it == byId_.end())
            it = byId_.emplace(id, std::make_unique<FolderIndex>(std::string(dir))).first;
        byText_.emplace(std::string(dir), it->second.get());
        return *it->second;
    }

private:
    std::map<Id, std::unique_ptr<FolderIndex>> byId_;
    std::map<std::string, FolderIndex *, std::less<>> byText_;
};

class LineRun {
public:
    LineRun(std::string_view line, int number, Strings *errors, const Runner::BeforeRename *beforeRename = nullptr)
        : line_(line), number_(number), errors_(errors), beforeRename_(beforeRename)
    {
    }
    int number() const { return number_; }
    bool mayRename(const std::string &newName) const
    {
        return !beforeRename_ || !*beforeRename_ || (*beforeRename_)(newName);
    }
    // The file-name pattern the line looks for.
    void looksFor(std::string_view pattern) { pattern_ = pattern; }
    std::string takePattern() { return std::move(pattern_); }

    bool fail(const std::string &why)
    {
        ok_ = false;
        if (errors_)
            errors_->push_back(std::string(line_) + ": " + why);
        return false;
    }
    bool ok() const { return ok_; }

private:
    std::string_view line_;
    int number_;
    Strings *errors_;
    const Runner::BeforeRename *beforeRename_;
    bool ok_ = true;
    std::string pattern_;
};

bool folderGone(const Target &t, LineRun &run, Folders::Id *id = nullptr)
{
    Folders::Id scratch;
    Folders::Id &into = id ? *id : scratch;
    if (posix::folderId(std::string(t.dir).c_str(), &into.first, &into.second))
        return false;
    run.fail("folder not found: " + std::string(t.dir));
    return true;
}

// The folder's index, or nothing (after reporting) when the folder is not there.
// A folder already listed is looked at again only where a line finds nothing in
// it (see noneFound): any other line reaches the folder anyway.
FolderIndex *folderOf(const Target &t, Folders &folders, LineRun &run)
{
    if (t.pattern.empty()) {
        run.fail("no file name given");
        return nullptr;
    }
    if (FolderIndex *known = folders.find(t.dir))
        return known;
    Folders::Id id;
    if (folderGone(t, run, &id))
        return nullptr;
    return &folders.add(t.dir, id);
}

// What a line's pattern argument finds: its folder, that folder's index and
// the files that match.
struct Found {
    Target target;
    FolderIndex *index = nullptr;
    std::vector<FolderIndex::Entry> files;
};

// Nothing where the line ends before any file, run.ok() telling how: no
// folder, or no file found, which is no failure unless the folder has gone.
std::optional<Found> filesOf(std::string_view arg, Folders &folders, LineRun &run)
{
    Found found;
    found.target = splitTarget(arg);
    run.looksFor(found.target.pattern);
    found.index = folderOf(found.target, folders, run);
    if (!found.index)
        return std::nullopt;
    found.files = found.index->filesMatching(found.target.pattern);
    if (found.files.empty()) {
        folderGone(found.target, run);
        return std::nullopt;
    }
    return found;
}

// Paths formed for system calls, kept from line to line.
struct PathBuffers {
    std::string from, to;
};

using Words = std::vector<std::string_view>;

bool runDel(const Words &args, Folders &folders, LineRun &run, PathBuffers &paths)
{
    if (args.size() != 1)
        return run.fail("del takes one file name");
    const std::optional<Found> found = filesOf(args[0], folders, run);
    if (!found)
        return run.ok();
    const std::string_view dir = found->target.dir;
    for (const FolderIndex::Entry e : found->files) {
        const std::string &name = e->second.name;
        if (const int code = posix::removeFile(pathIn(paths.from, dir, name))) {
            run.fail("cannot delete " + name + ": " + posix::reasonOf(code));
            found->index->forgetIfGone(e, dir);
            continue;
        }
        found->index->remove(e);
    }
    return run.ok();
}

bool runRen(const Words &args, Folders &folders, LineRun &run, PathBuffers &paths)
{
    if (args.size() != 2)
        return run.fail("ren takes a file name and a new name");
    const std::string_view mask = args[1];
    if (mask.find('/') != std::string_view::npos)
        return run.fail("the new name cannot hold a folder");
    const size_t star = mask.find('*');
    if (mask.empty() || (star != std::string_view::npos && star != mask.size() - 1))
        return run.fail("unsupported new name: " + std::string(mask));
    const std::optional<Found> found = filesOf(args[0], folders, run);
    if (!found)
        return run.ok();
    const std::string_view dir = found->target.dir;
    FolderIndex *const index = found->index;
    for (const FolderIndex::Entry e : found->files) {
        const std::string &name = e->second.name;
        const std::optional<std::string> newName = names::applyMask(name, mask);
        if (!newName) {
            run.fail("no usable new name for " + name);
            continue;
        }
        if (*newName == name)
            continue;
        std::string key = keyOf(*newName);
        FolderIndex::Entry place;
        if (const std::optional<std::string> there = index->obstacle(key, *newName, e, run.number(), &place)) {
            run.fail(*there == *newName ? "cannot rename " + name + " to " + *newName + ": a file of that name exists"
                                        : "cannot rename " + name + " to " + *newName +
                                              ": it would differ only in letter case from " + *there +
                                              ", which this line has just named");
            continue;
        }
        if (!run.mayRename(*newName))
            return run.fail("stopped before renaming " + name + " to " + *newName);
        // Not even a file that appeared since the folder was listed is replaced.
        if (const int code =
                posix::renameNoReplace(pathIn(paths.from, dir, name), pathIn(paths.to, dir, *newName))) {
            run.fail("cannot rename " + name + " to " + *newName + ": " + posix::reasonOf(code));
            index->forgetIfGone(e, dir);
            continue;
        }
        index->addFile(place, std::move(key), *newName, run.number());
        index->remove(e);
    }
    return run.ok();
}

bool lowerIs(std::string_view word, std::string_view lower)
{
    return word.size() == lower.size() && std::equal(word.begin(), word.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a + ('a' - 'A')) : a) == b;
           });
}

// What a line's run keeps from one line to the next: the folders listed,
// and room for the words and paths of a line.
struct Scratch {
    Folders folders;
    Words words;
    std::string unquoted;
    PathBuffers paths;
};

bool runLineIn(LineRun &run, std::string_view line, Scratch &scratch)
{
    // A NUL or another control character in a path would make the line mean
    // another file than the one written; such a line is not run at all.
    if (line.find('\0') != std::string_view::npos)
        return run.fail("the line holds a NUL byte");
    Words &words = scratch.words;
    batchformat::splitWordViews(line, &words, &scratch.unquoted);
    if (words.empty())
        return true;
    for (const std::string_view w : words)
        if (batchformat::holdsControl(w))
            return run.fail("a path holds a control character");
    const std::string_view command = words.front();
    words.erase(words.begin());
    if (lowerIs(command, "del"))
        return runDel(words, scratch.folders, run, scratch.paths);
    if (lowerIs(command, "ren"))
        return runRen(words, scratch.folders, run, scratch.paths);
    return run.fail("unknown command");
}

} // namespace

struct Runner::State {
    Scratch scratch;
};

Runner::Runner() : state_(std::make_unique<State>()) {}

Runner::~Runner() = default;

bool Runner::run(std::string_view line, int n, Strings *errors, const BeforeRename &beforeRename,
                 std::string *pattern)
{
    Strings lineErrors;
    LineRun run(line, n, &lineErrors, &beforeRename);
    const bool ok = runLineIn(run, line, state_->scratch);
    if (pattern)
        *pattern = run.takePattern();
    if (errors)
        for (const std::string &e : lineErrors)
            errors->push_back("line " + std::to_string(n) + ": " + e);
    return ok;
}

RecordedRun runRecorded(const std::string &batchPath, const std::string &reportPath, int stopAfter)
{
    RecordedRun run;
    auto stop = [&run](const std::string &why) {
        run.end = RecordedRun::End::Stopped;
        run.problem = why;
        return run;
    };
    // Synced and put in place whole.
    auto writeWhole = [](const std::string &path, const std::string &bytes, std::string *error) {
        return posix::writeReplacing(path, bytes.data(), bytes.size(), true, error);
    };
    std::string bytes, why;
    if (!readWhole(batchPath, &bytes, &why)) {
        run.report.messages.push_back(why);
        run.messages = run.report.messages;
        if (!reportPath.empty() && !writeWhole(reportPath, batchrecord::reportBytes(run.report), &why))
            run.problem = why;
        return run;
    }
    const std::vector<std::string_view> lines = batchformat::lineViews(bytes);
    const int lineCount = int(lines.size());
    run.report.lines = lineCount;
    const std::string ofLines = " of " + std::to_string(lineCount);

    // The record of this very batch, left by a run that was cut off, says how
    // far it came, together with its marker; a record of any other batch is
    // stale.
    const std::string journalPath = batchrecord::journalPathFor(batchPath);
    const std::string markerPath = batchrecord::markerPathFor(batchPath);
    std::string record;
    int failed = 0;
    int marked = 0; // the line the marker names; 0 while there is none
    bool numberedMarkers = false; // left by an earlier version's run, removed at the end
    {
        std::string found;
        std::optional<batchrecord::Journal> earlier;
        const bool recordThere = posix::entryExists(journalPath.c_str());
        if (recordThere) {
            if (!readWhole(journalPath, &found, &why))
                return stop(why);
            earlier = batchrecord::readJournal(found, bytes);
        }
        // Lines counted otherwise than when the record began could not be told
        // apart: run none rather than the wrong ones.
        if (earlier && earlier->lines != lineCount)
            return stop("The progress record " + journalPath + " does not fit the batch: it counts " +
                        std::to_string(earlier->lines) + " lines, the batch holds " + std::to_string(lineCount));
        if (earlier) {
            marked = batchrecord::markedLine(batchPath, &numberedMarkers);
            const std::optional<batchrecord::Journal> resumed = batchrecord::withMarker(*earlier, marked);
            if (!resumed)
                return stop("The progress marker " + markerPath + " does not fit the batch, which holds " +
                            std::to_string(lineCount) + " lines");
            run.resumedAfter = resumed->done;
            failed = resumed->failed;
            run.report.messages = resumed->messages;
            record = found.substr(0, earlier->wholeSize);
            // Lines that the marker passed and the record lost (a power cut).
            for (int n = earlier->done + 1; n <= resumed->done; ++n)
                record += batchrecord::journalEntry(n, {batchrecord::unrecordedLineMessage(n)});
        } else {
            // An earlier batch's markers go before this batch's record is in
            // place (a numbered one can stand only beside an earlier record).
            if (!(recordThere ? batchrecord::removeMarkers(batchPath, &why) : batchrecord::removeMarker(batchPath, &why)))
                return stop("Cannot delete the progress marker of an earlier batch beside " + journalPath + ": " +
                            why);
            record = batchrecord::journalHead(bytes, lineCount);
        }
        // A new record (or one whose last entry was cut short, or that gained
        // the lines its marker passed) is put in place whole and synced before
        // a line runs.
        if (record != found && !writeWhole(journalPath, record, &why))
            return stop(why);
    }
    const int out = posix::openRetrying(journalPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (out < 0)
        return stop(posix::storeMessage("open", journalPath, posix::reasonOf(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeOut{out};

    // Lines are recorded up to and including line n: their entries written,
    // then the marker moved on to n.
    std::string unwritten;       // entries of lines that failed in nothing, not yet written
    Strings unwrittenPatterns;   // what those lines look for
    struct Marker {
        int fd = -1;
        ~Marker()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } marker;
    auto recordThrough = [&](int n) -> std::string {
        // One write and no sync, which would cost a disk flush per line: a kill
        // never loses a write that has returned. Should the entry not be
        // written, the line runs again when the batch is resumed, which is
        // safe for the last line run (ren never replaces a file; del deletes
        // what is left) and for no other: the run stops here.
        if (!posix::writeAll(out, unwritten.data(), unwritten.size()))
            return posix::storeMessage("write", journalPath, posix::reasonOf(errno)) + "; the batch stopped after line " +
                   std::to_string(n) + ofLines;
        record += unwritten;
        unwritten.clear();
        unwrittenPatterns.clear();
        // A power cut may lose the entry's bytes while the renames of later
        // lines reach the disk; the marker's size, a change of its inode as a
        // rename is one of the folder, does not lag behind them.
        if (marker.fd < 0)
            marker.fd = posix::openRetrying(markerPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (marker.fd < 0 || ::ftruncate(marker.fd, off_t(n)) != 0)
            return "Cannot set the progress marker " + markerPath + ": " + posix::reasonOf(errno) +
                   "; the batch stopped after line " + std::to_string(n) + ofLines;
        marked = n;
        return std::string();
    };

    Runner runner;
    int carried = 0;
    std::string problem;
    for (int i = run.resumedAfter; i < lineCount; ++i) {
        // Lines not yet recorded run again should the batch be cut off, after
        // this line has carried out some of its files: none of them may then
        // find a name that this line gave.
        const Runner::BeforeRename beforeRename = [&](std::string_view newName) {
            if (std::none_of(unwrittenPatterns.cbegin(), unwrittenPatterns.cend(),
                             [&newName](const std::string &pattern) { return names::matches(pattern, newName); }))
                return true;
            problem = recordThrough(i);
            return problem.empty();
        };
        Strings lineErrors;
        std::string pattern;
        if (!runner.run(lines[size_t(i)], i + 1, &lineErrors, beforeRename, &pattern))
            ++failed;
        if (!problem.empty())
            return stop(problem);
        unwritten += batchrecord::journalEntry(i + 1, lineErrors);
        run.messages.insert(run.messages.end(), lineErrors.begin(), lineErrors.end());
        run.report.messages.insert(run.report.messages.end(), lineErrors.begin(), lineErrors.end());
        ++carried;
        // A line that failed in nothing comes to the same end when it runs
        // again: what it looks for is gone, or has the name it would give
        // (a mask gives a name it has given once more), unless a later line
        // has given a name it looks for, before which it is recorded (see
        // beforeRename). So its entry waits for the next line that fails, or
        // that is about to give such a name, or for the last line, and the
        // marker passes it then: a write and a marker set for each subtree
        // of a batch rather than for each of its lines. The last
        // line's goes at once: the record is complete before it is synced.
        if (lineErrors.empty() && i + 1 < lineCount) {
            unwrittenPatterns.push_back(std::move(pattern));
            if (carried == stopAfter) {
                // As a kill would: the entries not yet written are lost.
                run.end = RecordedRun::End::Cut;
                return run;
            }
            continue;
        }
        problem = recordThrough(i + 1);
        if (!problem.empty())
            return stop(problem);
        if (carried == stopAfter) {
            run.end = RecordedRun::End::Cut;
            return run;
        }
    }

    run.report.read = true;
    run.report.failed = failed;
    // Synced whole before the report: after a power cut the record says
    // every line ran, never fewer, wherever a report stands beside it.
    if (!writeWhole(journalPath, record, &why))
        return stop(why);
    if (!reportPath.empty() && !writeWhole(reportPath, batchrecord::reportBytes(run.report), &why))
        return stop(why);
    // The marker goes before the record, so that none is ever left without one.
    if (!(numberedMarkers ? batchrecord::removeMarkers(batchPath, &why) : batchrecord::removeMarker(batchPath, &why)))
        return stop(posix::storeMessage("delete", markerPath, why));
    if (const int code = posix::removeFile(journalPath.c_str()))
        return stop(posix::storeMessage("delete", journalPath, posix::reasonOf(code)));
    run.end = RecordedRun::End::Finished;
    return run;
}

} // namespace batch::engine
