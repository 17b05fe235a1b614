#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The renumbering batch's text and the files kept beside it while it runs (its
// progress record, marker and report), in their own bytes and without Qt: the
// interpreter uses these alone, and renbatch hands them to the programs in
// Qt's types. Formats and rules are described there (see renbatch.h); a name
// or message is a string of native bytes (see platform::decodeNativeName).
namespace batchrecord {

using Strings = std::vector<std::string>;

Strings batchLines(std::string_view bytes);
Strings splitWords(std::string_view line);
// The same without a copy: lines as views into bytes; words as views into
// line, or into *unquoted for a word that held quotes (both must outlive
// the views).
std::vector<std::string_view> lineViews(std::string_view bytes);
void splitWordViews(std::string_view line, std::vector<std::string_view> *words, std::string *unquoted);

struct Report {
    bool read = false;
    int failed = 0;
    int lines = 0;
    Strings messages;
};
std::string reportBytes(const Report &report);

std::string journalPathFor(const std::string &batchPath);
std::string markerPathFor(const std::string &batchPath);
// A marker of the kind that earlier versions left: an empty file named after
// the line ("ren.run.57").
std::string numberedMarkerPathFor(const std::string &batchPath, int line);
int markedLine(const std::string &batchPath);
// The same, and *numbered whether a numbered marker is there too (one
// listing of the folder either way).
int markedLine(const std::string &batchPath, bool *numbered);
// False (*error the system's reason) when a marker cannot be removed:
// removeMarker the one a run keeps, removeMarkers every kind (which lists
// the folder).
bool removeMarker(const std::string &batchPath, std::string *error = nullptr);
bool removeMarkers(const std::string &batchPath, std::string *error = nullptr);
std::string unrecordedLineMessage(int line);

std::string journalHead(std::string_view batch, int lines);
std::string journalEntry(int line, const Strings &messages);

struct Journal {
    int lines = 0;
    int done = 0;
    int failed = 0;
    Strings messages;
    std::size_t wholeSize = 0;
};
std::optional<Journal> readJournal(std::string_view journal, std::string_view batch);
std::optional<Journal> withMarker(Journal journal, int marked);

} // namespace batchrecord
