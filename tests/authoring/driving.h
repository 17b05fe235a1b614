#pragma once

#include "appfolder.h"
#include "platform/messagedlg.h"
#include "scripteddialogs.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// Driving the authoring window as the author does: clicks, double-clicks, typing.
namespace drive {

inline void click(QPushButton *button)
{
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton);
}

inline QPoint itemCentre(QAbstractItemView *list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

// Rows whose item reads exactly text.
inline QList<int> findRows(const QAbstractItemView *list, const QString &text)
{
    QList<int> rows;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString() == text)
            rows << i;
    return rows;
}

inline void selectItem(QAbstractItemView *list, int row)
{
    QVERIFY(list->isVisible());
    QVERIFY(row >= 0 && row < list->model()->rowCount());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemCentre(list, row));
}

// What a mouse sends for a double-click: press, release, double-click, release.
inline void doubleClickAt(QAbstractItemView *list, QPoint at)
{
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Selects a row, scrolled into view first.
inline void pick(QAbstractItemView *list, int row)
{
    list->scrollTo(list->model()->index(row, 0));
    selectItem(list, row);
    QCOMPARE(list->currentIndex().row(), row);
}

inline void openItem(QAbstractItemView *list, int row)
{
    QVERIFY(list->isVisible());
    QVERIFY(row >= 0 && row < list->model()->rowCount());
    doubleClickAt(list, itemCentre(list, row));
}

// A point below the last item, where no item lies.
inline void doubleClickEmptySpot(QAbstractItemView *list)
{
    QVERIFY(list->isVisible());
    const QPoint spot(10, list->viewport()->height() - 3);
    QVERIFY(!list->indexAt(spot).isValid());
    doubleClickAt(list, spot);
}

// Types at the cursor; "\n" presses Enter, "\t" Ctrl+Tab (Tab alone moves
// the focus on).
inline void type(QPlainTextEdit *editor, const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(editor, Qt::Key_Return);
        const QStringList runs = lines[i].split(QLatin1Char('\t'));
        for (int j = 0; j < runs.size(); ++j) {
            if (j > 0)
                QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
            QTest::keyClicks(editor, runs[j]);
        }
    }
}

// Each question asked, by a short name; a known text with the wrong kind or buttons shows as such.
inline QString tag(const MessageDlgCall &call)
{
    struct Known {
        const char *tag;
        const char *text;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
    };
    static const Known known[] = {
        {"save?", "Save changes?", mtInformation, {mbYes, mbNo, mbCancel}},
        {"type?", "Select YES if this is final text. Select NO if index.", mtInformation, {mbYes, mbNo}},
        {"blank!", "You must type in some text.", mtError, {mbOK}},
        {"lose?", "There are unsaved changes that will be lost. Continue and loose changes?", mtWarning,
         {mbOK, mbCancel}},
        {"noname!", "You must type in a project name.", mtError, {mbOK}},
    };
    for (const Known &k : known)
        if (call.msg == QLatin1String(k.text))
            return call.type == k.type && call.buttons == k.buttons && call.helpCtx == 0
                       ? QLatin1String(k.tag)
                       : QStringLiteral("wrong kind or buttons: ") + QLatin1String(k.tag);
    return call.msg;
}

inline QStringList asked(const ScriptedDialogs &dialogs)
{
    QStringList tags;
    for (const MessageDlgCall &call : dialogs.calls())
        tags << tag(call);
    return tags;
}

inline bool editorShown(const TForm1 &form)
{
    return form.GroupBox1->isVisible() && !form.GroupBox2->isVisible();
}

inline bool listShown(const TForm1 &form)
{
    return form.GroupBox2->isVisible() && !form.GroupBox1->isVisible();
}

} // namespace drive
