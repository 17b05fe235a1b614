#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace platform;

class TestProcess : public QObject {
    Q_OBJECT
private slots:
    void splitCommandLine_data();
    void splitCommandLine();
    void quoteCommandWord_data();
    void quoteCommandWord();
    void resolveProgram_data();
    void resolveProgram();
    void launchErrorCode_data();
    void launchErrorCode();
    void systemErrorTextIsNeverEmpty();
};

void TestProcess::splitCommandLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("viewer test mode") << "quorvel2 #Testing project: demo/"
                                      << QStringList{"quorvel2", "#Testing", "project:", "demo/"};
    QTest::newRow("runs of blanks") << "  a   b  " << QStringList{"a", "b"};
    QTest::newRow("control characters separate") << "a\tb\nc\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("quotes group and go") << "prog \"two words\" x" << QStringList{"prog", "two words", "x"};
    QTest::newRow("quotes inside a word") << "a\"b c\"d" << QStringList{"ab cd"};
    QTest::newRow("unclosed quote runs to the end") << "a \"b c" << QStringList{"a", "b c"};
    QTest::newRow("empty quotes give an empty word") << "a \"\" b" << QStringList{"a", "", "b"};
    QTest::newRow("nothing") << "" << QStringList{};
    QTest::newRow("blanks only") << " \t " << QStringList{};
    QTest::newRow("non-ASCII kept") << "prog Fichier_trouvé" << QStringList{"prog", "Fichier_trouvé"};
}

void TestProcess::splitCommandLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(platform::splitCommandLine(line), words);
}

void TestProcess::quoteCommandWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "demo/" << "demo/";
    QTest::newRow("a blank") << "my guide/" << "\"my guide/\"";
    QTest::newRow("blanks at the ends") << " a  b " << "\" a  b \"";
    QTest::newRow("a tab") << "a\tb" << "\"a\tb\"";
    QTest::newRow("non-ASCII and a blank") << "caf\u00e9 \u20ac" << "\"caf\u00e9 \u20ac\"";
    QTest::newRow("empty") << "" << "";
}

// A quoted word comes back from the split as the one word it was.
void TestProcess::quoteCommandWord()
{
    QFETCH(QString, word);
    QFETCH(QString, quoted);
    QCOMPARE(platform::quoteCommandWord(word), quoted);
    if (!word.isEmpty())
        QCOMPARE(platform::splitCommandLine(QStringLiteral("quorvel2 x ") + quoted),
                 (QStringList{QStringLiteral("quorvel2"), QStringLiteral("x"), word}));
}

namespace {
void makeFile(const QString &path, bool executable)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("#!/bin/sh\n");
    f.close();
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        p |= QFileDevice::ExeOwner;
    QVERIFY(f.setPermissions(p));
}
} // namespace

void TestProcess::resolveProgram_data()
{
    // Each folder: "x" an executable copy, "n" one that may not be run, "d" a
    // folder of that name, "" nothing.
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("onPath");
    QTest::addColumn<QString>("expected"); // folder name, or "" for none
    QTest::addColumn<int>("error");

    QTest::newRow("own first") << "x" << "x" << "x" << "own" << 0;
    QTest::newRow("current before PATH") << "" << "x" << "x" << "current" << 0;
    QTest::newRow("PATH last") << "" << "" << "x" << "path" << 0;
    QTest::newRow("nowhere") << "" << "" << "" << "" << ENOENT;
    QTest::newRow("not runnable is passed over") << "n" << "x" << "" << "current" << 0;
    QTest::newRow("a folder is no program") << "d" << "" << "x" << "path" << 0;
    QTest::newRow("only not runnable") << "n" << "" << "" << "" << EACCES;
}

void TestProcess::resolveProgram()
{
    QFETCH(QString, own);
    QFETCH(QString, current);
    QFETCH(QString, onPath);
    QFETCH(QString, expected);
    QFETCH(int, error);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QLatin1Char('/');
    const QString name = QStringLiteral("prog");
    const QStringList folders{"own", "current", "path"};
    const QStringList kinds{own, current, onPath};
    for (int i = 0; i < folders.size(); ++i) {
        QVERIFY(QDir(root).mkdir(folders[i]));
        const QString file = root + folders[i] + QLatin1Char('/') + name;
        if (kinds[i] == QLatin1String("d"))
            QVERIFY(QDir().mkdir(file));
        else if (!kinds[i].isEmpty())
            makeFile(file, kinds[i] == QLatin1String("x"));
    }

    const QString pathList = QStringLiteral("/nonexistent-a:") + root + QStringLiteral("path");
    int err = -1;
    const QString found = platform::resolveProgram(name, root + QStringLiteral("own/"), root + QStringLiteral("current"),
                                                   pathList, &err);
    QCOMPARE(err, error);
    QCOMPARE(found, expected.isEmpty() ? QString() : root + expected + QLatin1Char('/') + name);
}

void TestProcess::launchErrorCode_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("code");
    QTest::newRow("ENOENT") << ENOENT << 2;
    QTest::newRow("ENOTDIR") << ENOTDIR << 3;
    QTest::newRow("EACCES") << EACCES << 5;
    QTest::newRow("EPERM") << EPERM << 5;
    QTest::newRow("ENOMEM") << ENOMEM << 8;
    QTest::newRow("ENOEXEC") << ENOEXEC << 11;
    QTest::newRow("ELOOP has no text") << ELOOP << -ELOOP;
    QTest::newRow("EAGAIN has no text") << EAGAIN << -EAGAIN;
}

void TestProcess::launchErrorCode()
{
    QFETCH(int, err);
    QFETCH(int, code);
    QCOMPARE(platform::launchErrorCode(err), code);
}

void TestProcess::systemErrorTextIsNeverEmpty()
{
    QCOMPARE(systemErrorText(ENOENT), QString::fromLocal8Bit(strerror(ENOENT)));
    QVERIFY(!systemErrorText(123456).isEmpty());
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
