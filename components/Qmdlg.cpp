/*
 * Holds a message dialog's text, type and button flags, shows them through MessageDlg on Execute,
 * and keeps the answer as a button kind.
 */
#include "components/Qmdlg.h"

TQMDlg::TQMDlg(QObject *owner) : QObject(owner), QOK(true), Msg(QStringLiteral("Quick MessageDialog")) {}

TQMDlg::~TQMDlg() = default;

// Also drops the OK flag that the constructor sets, so buttons() returns an empty set until a flag
// is set again.
void TQMDlg::Clear()
{
    QYes = QNo = QOK = QCancel = QHelp = QAbort = QRetry = QIgnore = QAll = false;
}

TMsgDlgButtons TQMDlg::buttons() const
{
    TMsgDlgButtons set;
    const std::pair<bool, TMsgDlgBtn> flags[] = {
        {QYes, mbYes},     {QNo, mbNo},       {QOK, mbOK},         {QCancel, mbCancel}, {QHelp, mbHelp},
        {QAbort, mbAbort}, {QRetry, mbRetry}, {QIgnore, mbIgnore}, {QAll, mbAll},
    };
    for (const auto &[on, kind] : flags)
        if (on)
            set.include(kind);
    return set;
}

// A result without its own case counts as Cancel, even when QCancel is off and no such button was
// asked for.
TMsgDlgBtn TQMDlg::answerFor(int modalResult)
{
    switch (modalResult) {
    case mrOk: return mbOK;
    case mrAbort: return mbAbort;
    case mrRetry: return mbRetry;
    case mrIgnore: return mbIgnore;
    case mrYes: return mbYes;
    case mrNo: return mbNo;
    case mrAll: return mbAll;
    default: return mbCancel; // mrCancel and the close box; nothing else can end the dialog
    }
}

TMsgDlgBtn TQMDlg::Execute()
{
    Answer = answerFor(MessageDlg(Msg, Msgtype, buttons(), HelpCtx));
    return Answer;
}
