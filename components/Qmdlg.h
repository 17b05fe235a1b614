#pragma once

#include "platform/messagedlg.h"

#include <QObject>
#include <QString>

// Message dialog component: a caller sets the text, the kind and one flag per
// button, calls Execute and reads back the button pressed in Answer.
class TQMDlg : public QObject {
    Q_OBJECT
public:
    explicit TQMDlg(QObject *owner = nullptr); // Create
    ~TQMDlg() override;                        // Destroy

    bool QYes = false;
    bool QNo = false;
    bool QOK = false;
    bool QCancel = false;
    bool QHelp = false;
    bool QAbort = false;
    bool QRetry = false;
    bool QIgnore = false;
    bool QAll = false;
    TMsgDlgBtn Answer = mbYes; // callers also preset it
    TMsgDlgType Msgtype = mtInformation;
    QString Msg;
    qint32 HelpCtx = 0;

    // All nine button flags off; Msg, Msgtype, HelpCtx and Answer stay.
    void Clear();

    // Shows the dialog, stores the pressed button in Answer and returns it.
    TMsgDlgBtn Execute();

    TMsgDlgButtons buttons() const;

    // Dialog result -> button kind.
    static TMsgDlgBtn answerFor(int modalResult);
};
