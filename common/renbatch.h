#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The renumbering batch ("ren.bat") that Delete Item and Insert Item leave behind
// for the command interpreter: "del" and "ren" lines on the node files below an
// index node.
//
// helpDir is the help folder, ending in "/"; key the index node's key; p the
// selected item (from 1); n the number of items before the command. While every
// item number has one digit before and after the command, the lines are the
// classic ones ("del <dir>K#p*", "ren <dir>K#m* K#m'*"). From there on a pattern
// like K#1* would also reach K#10 to K#19, so each line names one subtree only
// (K#mh, K#mi, K#m#*), and a move across a change in the number of digits, which
// a wildcard rename cannot express, is written one file per line from fileNames,
// the names of the files now in helpDir (see folderFileNames). A name that a
// line cannot carry as itself ('*', '?', '"', a control character, or one that
// Windows-1252 lacks) is left out and stays where it is.
// An argument holding a blank is put in double quotes. p outside 1..n gives no
// lines.
namespace renbatch {

// Deletes the subtree of K#p, then moves K#(p+1)..K#n up one number, lowest first.
QStringList deleteLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames = {});

// Moves K#n..K#p down one number, highest first, so that number p is free.
QStringList insertLines(const QString &helpDir, const QString &key, int p, int n,
                        const QStringList &fileNames = {});

// One entry of a folder: its name, and whether the interpreter treats it as a
// file (everything but folders, links to folders included).
struct FolderEntry {
    QString name;
    bool isFile = false;
};

// Every entry of dir but "." and "..", in no particular order; empty when dir
// cannot be read. Reads the folder once, without a look at each file where the
// folder already tells its type.
QList<FolderEntry> folderEntries(const QString &dir);

// Names of the entries of dir that the interpreter treats as files (everything
// but folders), sorted; empty when dir cannot be read.
QStringList folderFileNames(const QString &dir);

// The batch as stored: Windows-1252, every line followed by CR LF. *lossless tells
// whether every character had a byte (the others become '?').
QByteArray toBytes(const QStringList &lines, bool *lossless = nullptr);

// Replaces the batch file at path atomically. Throws StoreError when it cannot be
// written, or when a line holds a character the code page lacks: a '?' in its
// place would make the batch reach other files or none.
void writeBatch(const QString &path, const QStringList &lines);

} // namespace renbatch
