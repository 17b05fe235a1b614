/*
 * Asks the user a question in a modal box and returns the answer as a modal result. MessageDlg()
 * is the way in: it answers by itself once the program is to end, then lets a responder answer if
 * one is set, and only then builds and runs a MessageDialog. The constructor makes the wanted
 * buttons and picks the ones that Enter and Escape fall back on. The keys it handles itself click
 * a button, so keyboard and mouse share one path through done(), while closing the window gives
 * mrCancel directly.
 */
#include "platform/messagedialog.h"

#include "platform/appenv.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace platform {
namespace {

// A static inside a function is made at its first use, so a responder can be set even while other
// globals are still being constructed.
MessageDlgResponder &responder()
{
    static MessageDlgResponder r;
    return r;
}

std::function<void(int)> &helpHandler()
{
    static std::function<void(int)> h;
    return h;
}

// Indexed by TMsgDlgBtn, so the order must follow that enum. The letter after the ampersand is the
// one buttonForLetter() looks for; OK and Cancel have none.
const char *const Captions[9] = {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All", "&Help"};

QStyle::StandardPixmap iconFor(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtInformation: return QStyle::SP_MessageBoxInformation;
    case mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    case mtCustom: break;
    }
    return QStyle::SP_CustomBase;
}

// The text broken into lines no wider than width: at blanks where it can,
// and inside a word only where the word alone is wider than a line, so that
// a long path or word shows whole instead of being cut off at the edge.
QString wrapText(const QString &text, const QFont &font, int width)
{
    // Each paragraph is laid out by itself and the pieces are joined with newlines again, so
    // breaks and empty lines in the message survive: "a", an empty line and "b" come back as three
    // lines.
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // The blank a line breaks at is not shown.
            if (line.textStart() + line.textLength() < paragraph.size())
                while (part.endsWith(QLatin1Char(' ')))
                    part.chop(1);
            lines << part;
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void setMessageDlgResponder(MessageDlgResponder r)
{
    responder() = std::move(r);
}

void setHelpTopicHandler(std::function<void(int)> handler)
{
    // Looked up at each click on Help, not when the box is built, so a change reaches a box
    // already open.
    helpHandler() = std::move(handler);
}

QString MessageDialog::titleFor(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    return QGuiApplication::applicationDisplayName();
}

MessageDialog::MessageDialog(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                             QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageDlg"));
    setWindowTitle(titleFor(type));
    setModal(true);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    if (type != mtCustom) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("icon"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(iconFor(type), nullptr, this).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        body->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("text"));
    // Plain text, so that angle brackets in a message show as typed instead of being read as
    // markup.
    text->setTextFormat(Qt::PlainText);
    // Half the usable screen width, such as 960 of 1920 pixels; 640 stands in when there is no
    // screen.
    int width = 640;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        width = screen->availableGeometry().width() / 2;
    // Wrapped with the label's own font, because the widths measured must be those it draws with.
    // The label breaks lines only at the newlines put in here.
    text->setText(wrapText(msg, text->font(), width));
    text->setMaximumWidth(width);
    body->addWidget(text, 1);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (int k = 0; k < 9; ++k) {
        const auto kind = TMsgDlgBtn(k);
        if (!buttons.contains(kind))
            continue;
        auto *b = new QPushButton(QString::fromLatin1(Captions[k]), this);
        b->setObjectName(QString::fromLatin1(Captions[k]).remove(QLatin1Char('&')));
        // An auto-default button would become the default on getting the focus; without it the
        // choice made below stays.
        b->setAutoDefault(false);
        m_buttons[k] = b;
        row->addWidget(b);
        // Help leaves the box open: it calls the handler and never done(). helpCtx is captured by
        // value, as the constructor has returned by the time of a click.
        if (kind == mbHelp)
            connect(b, &QPushButton::clicked, this, [helpCtx] {
                if (helpHandler())
                    helpHandler()(helpCtx);
            });
        else
            connect(b, &QPushButton::clicked, this, [this, kind] { done(modalResultFor(kind)); });
    }
    row->addStretch(1);

    // The first of each list that was made wins. Yes, No and Cancel give Yes as default and Cancel
    // for Escape; OK alone serves as both; Abort, Retry and Ignore give Retry and no button for
    // Escape.
    for (TMsgDlgBtn k : {mbOK, mbYes, mbRetry})
        if (!m_default && m_buttons[k])
            m_default = m_buttons[k];
    for (TMsgDlgBtn k : {mbCancel, mbNo, mbOK})
        if (!m_escape && m_buttons[k])
            m_escape = m_buttons[k];
    if (m_default) {
        m_default->setDefault(true);
        m_default->setFocus();
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addSpacing(8);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Null when the box was built without this button.
QPushButton *MessageDialog::button(TMsgDlgBtn kind) const
{
    return m_buttons[kind];
}

void MessageDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // With no escape button the key is swallowed and the box stays open. With Yes and No,
        // Escape answers mrNo, whereas closing the window answers mrCancel.
        if (m_escape)
            m_escape->click();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter presses the focused button, as on the system's own dialogs,
        // and the default button when focus is elsewhere.
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        if (focused && focused->isEnabled())
            focused->click();
        else if (m_default)
            m_default->click();
        event->accept();
        return;
    }
    default:
        // A button's letter alone presses it, as on the system's own message
        // boxes, unless a field that takes text has the focus.
        if (QPushButton *b = buttonForLetter(event)) {
            b->click();
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
}

QPushButton *MessageDialog::buttonForLetter(const QKeyEvent *event) const
{
    // Alt with the letter is the button's mnemonic; it is taken here too, so
    // that it works wherever the focus is.
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier))
        return nullptr;
    const QWidget *focus = focusWidget();
    if (!(event->modifiers() & Qt::AltModifier) && focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return nullptr;
    QString typed = event->text();
    // With Alt held the event may carry no single character, so the letter is formed from the key
    // code: Key_C is two past Key_A and gives "c".
    if (typed.size() != 1 && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        typed = QChar(u'a' + (event->key() - Qt::Key_A));
    if (typed.size() != 1 || !typed.at(0).isLetterOrNumber())
        return nullptr;
    // The first match in button order wins, whatever the case typed: with both Abort and All
    // shown, A presses Abort.
    for (QPushButton *b : m_buttons) {
        if (!b || !b->isEnabled() || !b->isVisible())
            continue;
        const QString caption = b->text();
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < caption.size() &&
            caption.at(amp + 1).toCaseFolded() == typed.at(0).toCaseFolded())
            return b;
    }
    return nullptr;
}

void MessageDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
    done(mrCancel);
}

void MessageDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // Subtracting the box's own centre gives its top left corner: a 400 by 200 box on a free
        // area of 1920 by 1040 at the origin goes to 959 - 199 = 760 and 519 - 99 = 420.
        move(avail.center() - rect().center());
    }
}

// Replaces QDialog's own Rejected code, so that callers get a modal result on this way out too.
void MessageDialog::reject()
{
    done(mrCancel);
}

} // namespace platform

// Help has no result of its own and gives mrNone, as its click does not end the box.
int modalResultFor(TMsgDlgBtn kind)
{
    switch (kind) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbHelp: break;
    }
    return mrNone;
}

int MessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)
{
    // Comes before the responder and the dialog, so no new question holds up the end of the
    // program. The answer is mrCancel even if no Cancel button was asked for.
    if (platform::endRequested())
        return mrCancel;
    if (platform::responder())
        return platform::responder()({msg, type, buttons, helpCtx});
    platform::MessageDialog dialog(msg, type, buttons, helpCtx, QApplication::activeWindow());
    return dialog.exec();
}
