/*
 * Shows the real message dialog through MessageDlg and checks its results, keys, letters, layout
 * and closing. MessageDlg blocks until the dialog ends, so runDialog first queues a function that
 * runs inside the modal loop, acts on the open dialog and has to end it; the value MessageDlg then
 * returns is what the tests on keys, letters and closing compare. The end request outlives the
 * test that makes it, so cleanup clears it after each test.
 */
#include "platform/appenv.h"
#include "platform/messagedialog.h"
#include "testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>

using platform::MessageDialog;
Q_DECLARE_METATYPE(TMsgDlgButtons)

// Shows the real dialog through MessageDlg and acts on it from inside its modal loop.
static int runDialog(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons,
                     const std::function<void(MessageDialog *)> &act, int helpCtx = 0)
{
    // The timer is queued before MessageDlg blocks and fires once events are processed in its
    // modal loop. act is copied into it, so the call does not depend on the parameter's lifetime.
    QTimer::singleShot(0, [act] {
        // The timer may fire before the dialog is the active modal widget, so this waits,
        // processing events, until it is. The lookup is repeated below because the macro yields no
        // value.
        QTRY_VERIFY(qobject_cast<MessageDialog *>(QApplication::activeModalWidget()));
        auto *dlg = qobject_cast<MessageDialog *>(QApplication::activeModalWidget());
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        act(dlg);
    });
    return MessageDlg(msg, type, buttons, helpCtx);
}

static void press(MessageDialog *dlg, Qt::Key key)
{
    // Keys go where a keyboard would send them, to the widget with the focus. A dialog without
    // buttons may have none and then gets the key itself.
    QWidget *target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
    QTest::keyClick(target, key);
}

static QStringList captionsLeftToRight(MessageDialog *dlg)
{
    QList<QPushButton *> buttons = dlg->findChildren<QPushButton *>();
    // findChildren follows the object tree, not the screen, so the order has to come from x. The
    // captions keep their ampersand, as in "&Yes".
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList captions;
    for (QPushButton *b : buttons)
        captions << b->text();
    return captions;
}

class TestMessageDialog : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void keys_data();
    void keys();
    void letters_data();
    void letters();
    void closeBoxGivesCancel_data();
    void closeBoxGivesCancel();
    void noButtonsOnlyCloseEnds();
    void helpDoesNotClose();
    void mouseClickGivesItsResult();
    void layout_data();
    void layout();
    void endRequestClosesUnseen();
};

void TestMessageDialog::cleanup()
{
    // endRequestClosesUnseen leaves an end request behind. While it stands, MessageDlg returns
    // mrCancel without waiting for anyone, which would upset the tests that run after it.
    platform::clearEndRequestForTesting();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                             [](QWidget *w) { return w->isVisible(); }));
}

void TestMessageDialog::keys_data()
{
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");

    QTest::newRow("Yes/No, Enter") << TMsgDlgButtons{mbYes, mbNo} << int(Qt::Key_Return) << int(mrYes);
    // Escape gives mrCancel where there is a Cancel button; without one, Yes/No yields mrNo and OK
    // alone mrOk.
    QTest::newRow("Yes/No, Escape") << TMsgDlgButtons{mbYes, mbNo} << int(Qt::Key_Escape) << int(mrNo);
    QTest::newRow("OK alone, Enter") << TMsgDlgButtons{mbOK} << int(Qt::Key_Return) << int(mrOk);
    QTest::newRow("OK alone, keypad Enter") << TMsgDlgButtons{mbOK} << int(Qt::Key_Enter) << int(mrOk);
    QTest::newRow("OK alone, Escape") << TMsgDlgButtons{mbOK} << int(Qt::Key_Escape) << int(mrOk);
    QTest::newRow("Yes/No/Cancel, Escape") << TMsgDlgButtons{mbYes, mbNo, mbCancel} << int(Qt::Key_Escape)
                                           << int(mrCancel);
    QTest::newRow("Yes/No/Cancel, Enter") << TMsgDlgButtons{mbYes, mbNo, mbCancel} << int(Qt::Key_Return)
                                          << int(mrYes);
    QTest::newRow("OK/Cancel, Enter") << TMsgDlgButtons{mbOK, mbCancel} << int(Qt::Key_Return) << int(mrOk);
    QTest::newRow("OK/Cancel, Escape") << TMsgDlgButtons{mbOK, mbCancel} << int(Qt::Key_Escape) << int(mrCancel);
    // Enter takes Retry although Abort stands to its left, so the default button is not simply the
    // leftmost one.
    QTest::newRow("Retry/Abort, Enter") << TMsgDlgButtons{mbAbort, mbRetry} << int(Qt::Key_Return) << int(mrRetry);
}

void TestMessageDialog::keys()
{
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(int, key);
    QFETCH(int, result);
    QCOMPARE(runDialog("Question?", mtInformation, buttons, [key](MessageDialog *d) { press(d, Qt::Key(key)); }),
             result);
}

// A button's underlined letter alone presses it, in either case, as Alt with
// the letter does; other letters and Ctrl with a letter press nothing (the
// dialog is then closed with Escape).
void TestMessageDialog::letters_data()
{
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result");
    const TMsgDlgButtons ync{mbYes, mbNo, mbCancel};
    QTest::newRow("n") << ync << int(Qt::Key_N) << int(Qt::NoModifier) << int(mrNo);
    QTest::newRow("Shift+N") << ync << int(Qt::Key_N) << int(Qt::ShiftModifier) << int(mrNo);
    QTest::newRow("y") << ync << int(Qt::Key_Y) << int(Qt::NoModifier) << int(mrYes);
    QTest::newRow("Alt+N") << ync << int(Qt::Key_N) << int(Qt::AltModifier) << int(mrNo);
    // A row for a key that presses nothing expects mrCancel, the result of the Escape that
    // letters() sends afterwards. Such a row needs a Cancel button in its set.
    QTest::newRow("Ctrl+N: nothing") << ync << int(Qt::Key_N) << int(Qt::ControlModifier) << int(mrCancel);
    QTest::newRow("x: nothing") << ync << int(Qt::Key_X) << int(Qt::NoModifier) << int(mrCancel);
    const TMsgDlgButtons ari{mbAbort, mbRetry, mbIgnore};
    QTest::newRow("a") << ari << int(Qt::Key_A) << int(Qt::NoModifier) << int(mrAbort);
    QTest::newRow("r") << ari << int(Qt::Key_R) << int(Qt::NoModifier) << int(mrRetry);
    QTest::newRow("i") << ari << int(Qt::Key_I) << int(Qt::NoModifier) << int(mrIgnore);
    // OK and Cancel have no underlined letter.
    QTest::newRow("OK/Cancel, o: nothing") << TMsgDlgButtons{mbOK, mbCancel} << int(Qt::Key_O) << int(Qt::NoModifier)
                                           << int(mrCancel);
}

void TestMessageDialog::letters()
{
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);
    QCOMPARE(runDialog("Question?", mtConfirmation, buttons,
                       [key, modifiers, result](MessageDialog *d) {
                           QWidget *target = d->focusWidget() ? d->focusWidget() : d;
                           QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
                           // A mnemonic shows the button pressed for a moment first.
                           if (result != mrCancel)
                               QTRY_VERIFY(!d->isVisible());
                           // Rows expecting mrCancel skip the wait above, so their dialog is still
                           // open here. In the other rows a letter that did nothing has already
                           // failed in the wait, so this Escape cannot hide it.
                           if (d->isVisible())
                               press(d, Qt::Key_Escape);
                       }),
             result);
}

void TestMessageDialog::closeBoxGivesCancel_data()
{
    // For each of these sets the close box gives mrCancel, with or without a Cancel button. Escape
    // differs: it gives mrNo for Yes/No and mrOk for OK alone. The test calls close(), which sends
    // the dialog the same close event as the box.
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::newRow("Yes/No") << TMsgDlgButtons{mbYes, mbNo};
    QTest::newRow("OK") << TMsgDlgButtons{mbOK};
    QTest::newRow("OK/Cancel") << TMsgDlgButtons{mbOK, mbCancel};
}

void TestMessageDialog::closeBoxGivesCancel()
{
    QFETCH(TMsgDlgButtons, buttons);
    QCOMPARE(runDialog("Close me", mtWarning, buttons, [](MessageDialog *d) { d->close(); }), int(mrCancel));
}

void TestMessageDialog::noButtonsOnlyCloseEnds()
{
    // With no button to take the focus, the keys go to the dialog itself. They must leave it open,
    // so that only close() ends the modal loop and lets runDialog return.
    const int result = runDialog("No way out but the close box", mtInformation, {}, [](MessageDialog *d) {
        QVERIFY(d->findChildren<QPushButton *>().isEmpty());
        press(d, Qt::Key_Return);
        press(d, Qt::Key_Escape);
        QTest::qWait(50); // a wrongly handled key would end the modal loop in this time
        QVERIFY(d->isVisible());
        d->close();
    });
    QCOMPARE(result, int(mrCancel));
}

void TestMessageDialog::helpDoesNotClose()
{
    int shownTopic = -1;
    platform::setHelpTopicHandler([&](int ctx) { shownTopic = ctx; });
    const int result = runDialog(
        "With help", mtInformation, {mbOK, mbHelp},
        [](MessageDialog *d) {
            d->button(mbHelp)->click();
            QTest::qWait(50);
            QVERIFY(d->isVisible());
            press(d, Qt::Key_Return);
        },
        42);
    // The handler holds a reference to the local shownTopic, so it is removed before the function
    // can return. This stands ahead of the comparisons because a failed QCOMPARE returns at once.
    platform::setHelpTopicHandler({});
    QCOMPARE(shownTopic, 42);
    QCOMPARE(result, int(mrOk));
}

void TestMessageDialog::mouseClickGivesItsResult()
{
    const int result = runDialog("Pick", mtConfirmation, {mbYes, mbNo, mbCancel, mbAll}, [](MessageDialog *d) {
        QTest::mouseClick(d->button(mbAll), Qt::LeftButton);
    });
    QCOMPARE(result, int(mrAll));
}

void TestMessageDialog::layout_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<QString>("msg");

    // 400 times 5 characters make 2000, meant to need more than two lines in a label limited to
    // half the screen's width.
    const QString wordsText = QString("word ").repeated(400);

    // The set is given as No, Yes but expected as Yes, No: the dialog has its own order of
    // buttons. The row with all kinds gives its nine in exactly the reverse of the order shown.
    QTest::newRow("warning, yes/no") << int(mtWarning) << TMsgDlgButtons{mbNo, mbYes} << "Warning"
                                     << QStringList{"&Yes", "&No"} << true << wordsText;
    QTest::newRow("error, ok") << int(mtError) << TMsgDlgButtons{mbOK} << "Error" << QStringList{"OK"} << true
                               << wordsText;
    QTest::newRow("information, yes/no/cancel")
        << int(mtInformation) << TMsgDlgButtons{mbCancel, mbYes, mbNo} << "Information"
        << QStringList{"&Yes", "&No", "Cancel"} << true << wordsText;
    QTest::newRow("confirm, all kinds") << int(mtConfirmation)
                                        << TMsgDlgButtons{mbHelp, mbAll, mbIgnore, mbRetry, mbAbort, mbCancel, mbOK,
                                                          mbNo, mbYes}
                                        << "Confirm"
                                        << QStringList{"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore",
                                                       "&All", "&Help"}
                                        << true << wordsText;
    QTest::newRow("custom: application title, no icon")
        << int(mtCustom) << TMsgDlgButtons{mbOK} << QGuiApplication::applicationDisplayName() << QStringList{"OK"}
        << false << wordsText;
    // A path or word without a blank is broken where it must be.
    QTest::newRow("error, 300 characters without a blank")
        << int(mtError) << TMsgDlgButtons{mbOK} << "Error" << QStringList{"OK"} << true
        << "/home/" + QString("abcdefghij").repeated(29) + "/hlp"; // 300 characters
}

void TestMessageDialog::layout()
{
    QFETCH(int, type);
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(QString, title);
    QFETCH(QStringList, captions);
    QFETCH(bool, hasIcon);
    QFETCH(QString, msg);

    runDialog(msg, TMsgDlgType(type), buttons, [&](MessageDialog *d) {
        // A failed check returns from this lambda only, while MessageDlg goes on blocking. The
        // destructor runs on each way out and closes the dialog, so the test ends instead of
        // hanging.
        struct CloseAtEnd {
            MessageDialog *d;
            ~CloseAtEnd() { d->close(); }
        } closeAtEnd{d};
        QCOMPARE(d->windowTitle(), title);
        QCOMPARE(captionsLeftToRight(d), captions);
        QCOMPARE(d->findChild<QLabel *>("icon") != nullptr, hasIcon);

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        auto *text = d->findChild<QLabel *>("text");
        QVERIFY(text->width() <= screen.width() / 2);
        QVERIFY(text->height() > text->fontMetrics().height() * 2); // wrapped onto several lines
        // Every character on screen: each line as wide as the label at most,
        // the label inside the dialog, the dialog on the screen.
        const QStringList lines = text->text().split('\n');
        for (const QString &line : lines)
            QVERIFY2(text->fontMetrics().horizontalAdvance(line) <= text->contentsRect().width(), qPrintable(line));
        // A line break may replace a blank or fall within a word, so breaks and blanks are left
        // out of the comparison. The path without a blank must come back whole: 6 + 290 + 4 = 300
        // characters.
        QCOMPARE(lines.join("").remove(' '), QString(msg).remove(' '));
        QVERIFY(d->rect().contains(text->geometry()));
        QVERIFY(screen.contains(d->frameGeometry()));
        QVERIFY(qAbs(d->frameGeometry().center().x() - screen.center().x()) <= 2);

        // Buttons are centred below the text.
        const QList<QPushButton *> shown = d->findChildren<QPushButton *>();
        int left = INT_MAX, right = 0;
        for (QPushButton *b : shown) {
            left = qMin(left, b->geometry().left());
            right = qMax(right, b->geometry().right());
            QVERIFY(b->y() > text->geometry().bottom());
        }
        // The margins on both sides of the row of buttons must match, give or take rounding.
        // right() is the last column inside, hence the width less 1: in a dialog 300 wide, buttons
        // from 100 to 199 leave 100 on the left and 299 - 199 = 100 on the right.
        QVERIFY(qAbs((left - 0) - (d->width() - 1 - right)) <= 2);
        d->close();
    });
}

void TestMessageDialog::endRequestClosesUnseen()
{
    // The request must stand before the call. No timer is queued to act on a dialog, so one that
    // waited for an answer would block here. mrCancel comes back although only OK is offered.
    platform::requestEnd();
    QCOMPARE(MessageDlg("Never seen", mtError, {mbOK}, 0), int(mrCancel));
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            !qobject_cast<MessageDialog *>(QApplication::activeModalWidget()));
}

FENNICK_TEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
