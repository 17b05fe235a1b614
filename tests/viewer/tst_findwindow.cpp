// The Find window on the viewer's form, offscreen: Ctrl+F, typing, the list
// of topics, and a topic opened from it, which must leave the viewer as a
// walk there by double-clicks does, Back by Back up to the end.

#include "viewer/finddlg.h"
#include "viewer/quorvel1.h"
#include "viewerfolder.h"

#include "platform/appenv.h"
#include "platform/beep.h"
#include "bytes.h"
#include "scripteddialogs.h"
#include "testmain.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

using quorvel::TForm1;

namespace {

// What the reader sees of the viewer and where Back leads from there.
QStringList stateOf(const TForm1 &form)
{
    const bool text = form.GroupBox1->isVisible();
    QStringList selected;
    for (const QModelIndex &i : form.ListBox2->selectionModel()->selectedIndexes())
        selected << QString::number(i.row());
    return {"key " + form.CurrentKey,
            text ? "text view" : "list view",
            "list " + rowsOf(form.ListBox2).join('|'),
            "selected " + selected.join(','),
            "memo " + form.Memo1->toPlainText(),
            "text caption " + form.GroupBox1->title(),
            "list caption " + form.GroupBox2->title(),
            text == form.GroupBox2->isVisible() ? "both views or none" : "one view"};
}

QString join(const QStringList &titles)
{
    return titles.join(TFindDlg::PathSeparator);
}

// The line of each row, below its path.
QStringList linesOf(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->data(TFindDlg::LineRole).toString();
    return lines;
}

// Where the text view's selection is, and what it holds.
QString selectionOf(const QPlainTextEdit *memo)
{
    const QTextCursor c = memo->textCursor();
    return QStringLiteral("%1 %2").arg(c.selectionStart()).arg(c.selectedText());
}

// Pixels of the area unlike its bottom right one (the background).
int inkIn(const QImage &image, const QRect &area)
{
    const QRgb background = image.pixel(area.bottomRight());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += image.pixel(x, y) != background;
    return ink;
}

} // namespace

class TestFindWindow : public QObject, private ViewerFolder {
    Q_OBJECT

private:
    // The form, active, so that Ctrl+F reaches it.
    std::unique_ptr<TForm1> open(const QStringList &params = {})
    {
        auto form = ViewerFolder::open(params);
        form->activateWindow();
        return form;
    }

    // Ctrl+F as the reader presses it; the Find window that opened.
    static TFindDlg *find(TForm1 &form)
    {
        if (!QTest::qWaitForWindowActive(&form))
            return nullptr;
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        auto *dlg = form.findChild<TFindDlg *>();
        return dlg && dlg->isVisible() ? dlg : nullptr;
    }

    // As a mouse sends it: a click, then the second press as a double-click.
    static void dblClickRow(QAbstractItemView *view, int row)
    {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The walk by double-clicks to key from the start, row by row.
    static void walkTo(TForm1 &form, const QString &key)
    {
        const QStringList numbers = key.split('#').mid(2);
        for (const QString &n : numbers)
            dblClickRow(form.ListBox2, n.toInt() - 1);
    }

    // The states from where the viewer is, Back after Back, until it ends.
    static QList<QStringList> backToEnd(TForm1 &form)
    {
        QList<QStringList> states{stateOf(form)};
        for (int i = 0; i < 20 && !platform::endRequested(); ++i) {
            QTest::mouseClick(form.GroupBox1->isVisible() ? form.Button2 : form.Button1, Qt::LeftButton);
            states << stateOf(form);
        }
        return states;
    }

    // Three levels below the root, a title without a node, a page on the
    // first level.
    void makeHelp(const QString &sub = QString())
    {
        put(sub + "hlp#0i", "Projects\r\nWriting\r\nNot written yet\r\n");
        put(sub + "hlp#0#1i", "Creating a project\r\nOpening a project\r\n");
        put(sub + "hlp#0#1#1h", "Type a name for the new project.\r\nThen press OK.");
        put(sub + "hlp#0#1#2i", "From the list\r\nBy name\r\n");
        put(sub + "hlp#0#1#2#1h", "Double-click the project's name\r\nin the list.");
        put(sub + "hlp#0#1#2#2h", "Type the name.");
        put(sub + "hlp#0#2h", "Every page is plain text.\r\nSave it with Next.");
    }

private slots:
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    // A modal window of its own over the viewer; Escape and Close leave the
    // viewer as it was.
    void opensAndCloses_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Close") << false;
    }

    void opensAndCloses()
    {
        QFETCH(bool, byEscape);
        makeHelp();
        ScriptedDialogs dialogs;
        auto form = open({"My", "help"});
        walkTo(*form, "hlp#0#1#1");
        const QStringList before = stateOf(*form);

        TFindDlg *dlg = find(*form);
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Find"));
        QVERIFY(dlg->isModal() || dlg->windowModality() != Qt::NonModal);
        QVERIFY(dlg->isWindow());
        QVERIFY((dlg->geometry().center() - form->geometry().center()).manhattanLength() <= 2);
        QCOMPARE(dlg->Button1->text(), QStringLiteral("Open"));
        QCOMPARE(dlg->Button2->text(), QStringLiteral("Close"));
        QVERIFY(dlg->Button1->isDefault());
        QVERIFY(dlg->Edit1->hasFocus());
        QVERIFY(dlg->Edit1->text().isEmpty());
        QCOMPARE(dlg->ListBox1->count(), 0);

        QTest::keyClicks(dlg->Edit1, "plain");
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList{"Writing"});
        if (byEscape)
            QTest::keyClick(dlg->Edit1, Qt::Key_Escape);
        else
            QTest::mouseClick(dlg->Button2, Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(stateOf(*form), before);
        QCOMPARE(form->windowTitle(), QStringLiteral("My help"));
        QCOMPARE(dialogs.calls().size(), 0);
        QVERIFY(!platform::endRequested());
    }

    // The list follows the typing: every topic that holds all the words, in
    // tree order, as its path of titles; or that nothing was found.
    void listFollowsTyping()
    {
        makeHelp();
        auto form = open();
        TFindDlg *dlg = find(*form);
        QVERIFY(dlg);

        QTest::keyClicks(dlg->Edit1, "proj");
        QTRY_COMPARE(rowsOf(dlg->ListBox1),
                     QStringList({"Projects", join({"Projects", "Creating a project"}),
                                  join({"Projects", "Opening a project"}),
                                  join({"Projects", "Opening a project", "From the list"})}));
        QCOMPARE(dlg->ListBox1->currentRow(), 0);

        QTest::keyClicks(dlg->Edit1, "ect name");
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList({join({"Projects", "Creating a project"}),
                                                         join({"Projects", "Opening a project", "From the list"})}));

        QTest::keyClicks(dlg->Edit1, " zebra");
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList{TFindDlg::NothingFound});
        QCOMPARE(TFindDlg::NothingFound, QStringLiteral("Nothing found"));
        // The note is no topic: Return opens nothing and the window stays.
        const QStringList before = stateOf(*form);
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QVERIFY(dlg->isVisible());
        QCOMPARE(stateOf(*form), before);

        dlg->Edit1->clear();
        QCOMPARE(dlg->ListBox1->count(), 0);
        QTest::keyClicks(dlg->Edit1, "  ");
        QCOMPARE(dlg->ListBox1->count(), 0);
    }

    // Node files that could not be read are counted below the topics.
    void unreadableCounted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("locked");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("two, with a topic")
            << "page" << 2 << QStringList{"Writing", "2 topics could not be searched"};
        QTest::newRow("one, nothing found")
            << "zebra" << 1 << QStringList{"Nothing found", "1 topic could not be searched"};
    }

    void unreadableCounted()
    {
        QFETCH(QString, typed);
        QFETCH(int, locked);
        QFETCH(QStringList, rows);
        makeHelp();
        QVERIFY(QFile::remove(m_exe + "hlp#0#1#1h"));
        QVERIFY(QFile::link("/proc/self/mem", m_exe + "hlp#0#1#1h"));
        if (locked > 1) {
            // A page larger than the viewer shows.
            QByteArray big(TForm1::MaxNodeBytes, 'x');
            big += " page";
            put("hlp#0#1#2#2h", big);
        }
        auto form = open();
        TFindDlg *dlg = find(*form);
        QVERIFY(dlg);
        QTest::keyClicks(dlg->Edit1, typed);
        QTRY_COMPARE(rowsOf(dlg->ListBox1), rows);
    }

    // A topic opened from the list leaves the viewer as the walk there by
    // double-clicks does, and Back goes the same way up to the end.
    void opensAsWalked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("key");
        QTest::newRow("page three levels down, Return") << "double-click" << "return" << "hlp#0#1#2#1";
        QTest::newRow("page three levels down, double-click") << "list name" << "double-click" << "hlp#0#1#2#1";
        QTest::newRow("index topic, Open") << "opening" << "open" << "hlp#0#1#2";
        QTest::newRow("second topic by Down, then Return") << "name" << "down return" << "hlp#0#1#1";
        QTest::newRow("page on the first level") << "plain" << "return" << "hlp#0#2";
        QTest::newRow("title without a node") << "written" << "return" << "hlp#0#3";
    }

    void opensAsWalked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, key);
        makeHelp();
        const testfiles::Files files = testfiles::snapshot(m_tmp->path());
        ScriptedDialogs dialogs;

        auto walked = open();
        walkTo(*walked, key);
        const QList<QStringList> byWalk = backToEnd(*walked);
        QVERIFY(platform::endRequested());
        platform::clearEndRequestForTesting();
        walked.reset();

        auto found = open();
        TFindDlg *dlg = find(*found);
        QVERIFY(dlg);
        QTest::keyClicks(dlg->Edit1, typed);
        QTRY_VERIFY(dlg->ListBox1->count() > 0);
        if (how == "return") {
            QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        } else if (how == "down return") {
            // The search goes on in slices: Down needs the second topic listed.
            QTRY_VERIFY(dlg->ListBox1->count() > 1);
            QTest::keyClick(dlg->Edit1, Qt::Key_Down);
            QCOMPARE(dlg->ListBox1->currentRow(), 1);
            QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        } else if (how == "open") {
            QTest::mouseClick(dlg->Button1, Qt::LeftButton);
        } else {
            dblClickRow(dlg->ListBox1, 0);
        }
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->chosenKey(), key);
        const QList<QStringList> byFind = backToEnd(*found);
        QCOMPARE(byFind.size(), byWalk.size());
        for (int i = 0; i < byWalk.size(); ++i)
            QCOMPARE(byFind[i], byWalk[i]);
        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(testfiles::snapshot(m_tmp->path()), files);
    }

    // A topic opened from where the reader stands in a text, and Find again:
    // the words are kept, selected, and searched again in the help as it is now.
    void findAgain()
    {
        makeHelp();
        auto form = open();
        walkTo(*form, "hlp#0#2");
        TFindDlg *dlg = find(*form);
        QVERIFY(dlg);
        QTest::keyClicks(dlg->Edit1, "type");
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList({join({"Projects", "Creating a project"}),
                                                         join({"Projects", "Opening a project", "By name"})}));
        QTest::keyClick(dlg->Edit1, Qt::Key_Down);
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0#1#2"));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Type the name."));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("By name"));
        QVERIFY(form->GroupBox1->isVisible());

        put("hlp#0#1#1h", "Nothing to look for.");
        QCOMPARE(find(*form), dlg);
        QCOMPARE(dlg->Edit1->selectedText(), QStringLiteral("type"));
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList{join({"Projects", "Opening a project", "By name"})});
        QTest::keyClicks(dlg->Edit1, "plain");
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList{"Writing"});
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Writing"));
    }

    // Each row shows the topic's path of titles and, below it, the line of its
    // page where the words are; the title that holds them comes first.
    void rowsShowPathAndLine()
    {
        makeHelp();
        auto form = open();
        TFindDlg *dlg = find(*form);
        QVERIFY(dlg);
        QTest::keyClicks(dlg->Edit1, "name");
        QTRY_VERIFY(!dlg->searching());
        QCOMPARE(rowsOf(dlg->ListBox1), QStringList({join({"Projects", "Opening a project", "By name"}),
                                                     join({"Projects", "Creating a project"}),
                                                     join({"Projects", "Opening a project", "From the list"})}));
        QCOMPARE(linesOf(dlg->ListBox1), QStringList({"Type the name.", "Type a name for the new project.",
                                                      "Double-click the project's name"}));
        QCOMPARE(dlg->ListBox1->currentRow(), 0);

        // Two lines to a row, and both painted.
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        const QImage shot = dlg->ListBox1->viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const int lineHeight = dlg->ListBox1->fontMetrics().height();
        for (int row = 0; row < dlg->ListBox1->count(); ++row) {
            const QRect r = dlg->ListBox1->visualItemRect(dlg->ListBox1->item(row));
            QVERIFY(r.height() >= 2 * lineHeight);
            const QRect top(r.left() * ratio, r.top() * ratio, r.width() * ratio, r.height() / 2 * ratio);
            const QRect bottom = top.translated(0, top.height());
            QVERIFY2(inkIn(shot, top) > 0, qPrintable(QString::number(row)));
            QVERIFY2(inkIn(shot, bottom) > 0, qPrintable(QString::number(row)));
        }

        // A title found with no word in its text has no line.
        dlg->Edit1->setText("creating");
        QTRY_VERIFY(!dlg->searching());
        QCOMPARE(rowsOf(dlg->ListBox1), QStringList{join({"Projects", "Creating a project"})});
        QCOMPARE(linesOf(dlg->ListBox1), QStringList{""});
    }

    // A page opened from the list shows the first place of the words
    // selected and scrolled into view; F3 and Shift+F3 in the text view go
    // to the next and the previous place, and beep where there is none.
    void opensAtTheWords()
    {
        makeHelp();
        QByteArray page;
        for (int i = 1; i <= 60; ++i)
            page += "Line " + QByteArray::number(i) + ".\r\n";
        page += "The name alone.\r\nA name and a text.\r\nMore text.";
        put("hlp#0#3h", page);
        auto form = open();
        TFindDlg *dlg = find(*form);
        QVERIFY(dlg);
        QTest::keyClicks(dlg->Edit1, "text name");
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList{"Not written yet"});
        QCOMPARE(linesOf(dlg->ListBox1), QStringList{"A name and a text."});
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QVERIFY(!dlg->isVisible());
        QVERIFY(form->GroupBox1->isVisible());

        QPlainTextEdit *memo = form->Memo1;
        const QString text = memo->toPlainText();
        const int alone = int(text.indexOf("The name alone."));
        const int both = int(text.indexOf("A name and a text."));
        const int more = int(text.indexOf("More text."));
        QCOMPARE(selectionOf(memo), QStringLiteral("%1 name").arg(both + 2));
        QVERIFY(memo->verticalScrollBar()->value() > 0);
        QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));

        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const int beeps = platform::beepCount();
        auto press = [&](Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(form.get(), Qt::Key_F3, modifiers);
            return selectionOf(memo);
        };
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("%1 text").arg(both + 13));
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("%1 text").arg(more + 5));
        QCOMPARE(platform::beepCount(), beeps);
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("%1 text").arg(more + 5));
        QCOMPARE(platform::beepCount(), beeps + 1);
        QCOMPARE(press(Qt::ShiftModifier), QStringLiteral("%1 text").arg(both + 13));
        QCOMPARE(press(Qt::ShiftModifier), QStringLiteral("%1 name").arg(both + 2));
        QCOMPARE(press(Qt::ShiftModifier), QStringLiteral("%1 name").arg(alone + 4));
        QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
        QCOMPARE(press(Qt::ShiftModifier), QStringLiteral("%1 name").arg(alone + 4));
        QCOMPARE(platform::beepCount(), beeps + 2);
        // From where the reader clicked, F3 goes on from there.
        QTextCursor at(memo->document());
        at.setPosition(both);
        memo->setTextCursor(at);
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("%1 name").arg(both + 2));

        // The list view has no places: F3 does nothing there.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(form->GroupBox2->isVisible());
        QTest::keyClick(form.get(), Qt::Key_F3);
        QCOMPARE(platform::beepCount(), beeps + 2);
        QCOMPARE(form->CurrentKey, QStringLiteral("hlp#0"));

        // A page found by its title alone opens at its start.
        QCOMPARE(find(*form), dlg);
        dlg->Edit1->setText("creating");
        QTRY_COMPARE(rowsOf(dlg->ListBox1), QStringList{join({"Projects", "Creating a project"})});
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QCOMPARE(memo->toPlainText(), QStringLiteral("Type a name for the new project.\nThen press OK."));
        QCOMPARE(selectionOf(memo), QStringLiteral("0 "));
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("0 "));
        QCOMPARE(platform::beepCount(), beeps + 3);
    }

    // The same for a handed-on help, a project in test mode and the
    // authoring program's own help (as staged): every topic found opens as the
    // walk there does.
    void everyKindOfHelp_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("typed");
        QTest::newRow("handed-on help") << QStringList() << "" << "name";
        QTest::newRow("project in test mode") << QStringList{"#Testing", "project:", "demo/"} << "demo/" << "name";
        QTest::newRow("own help") << QStringList{"Fennick", "HELP"} << "own" << "project";
    }

    void everyKindOfHelp()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, sub);
        QFETCH(QString, typed);
        if (sub == "own") {
            const QString staged = qEnvironmentVariable("FENNICK_APP_DIR") + "/";
            const QStringList pages = QDir(staged).entryList({"hlp#*"}, QDir::Files);
            QVERIFY2(pages.contains("hlp#0i"), qPrintable(staged));
            for (const QString &p : pages)
                QVERIFY(QFile::copy(staged + p, m_exe + p));
        } else {
            makeHelp(sub);
            if (!sub.isEmpty())
                put("hlp#0i", "Outside the project: name\r\n");
        }

        QStringList keys;
        {
            auto form = open(params);
            TFindDlg *dlg = find(*form);
            QVERIFY(dlg);
            QTest::keyClicks(dlg->Edit1, typed);
            QTRY_VERIFY(!dlg->searching());
            for (int i = 0; i < dlg->ListBox1->count(); ++i)
                keys << dlg->ListBox1->item(i)->data(Qt::UserRole).toString();
            QVERIFY(keys.size() >= 2);
            QVERIFY(!keys.contains(QString()));
        }
        for (const QString &key : keys) {
            auto walked = open(params);
            walkTo(*walked, key);
            const QList<QStringList> byWalk = backToEnd(*walked);
            platform::clearEndRequestForTesting();
            walked.reset();

            auto found = open(params);
            TFindDlg *dlg = find(*found);
            QVERIFY(dlg);
            QTest::keyClicks(dlg->Edit1, typed);
            QTRY_VERIFY(!dlg->searching());
            dlg->ListBox1->setCurrentRow(keys.indexOf(key));
            QTest::keyClick(dlg->ListBox1, Qt::Key_Return);
            QVERIFY(!dlg->isVisible());
            QCOMPARE(backToEnd(*found), byWalk);
            platform::clearEndRequestForTesting();
        }
    }
};

FENNICK_TEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
