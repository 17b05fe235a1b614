#pragma once

#include "platform/messagedlg.h"

#include <QList>
#include <QString>

// Answers message dialogs from a script while it lives, and records every call.
// An unexpected dialog (script empty) is recorded and answered with Cancel.
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    // Queue the results (mrYes, mrOk, ...) for the next dialogs, in order.
    ScriptedDialogs &answer(int modalResult);

    const QList<MessageDlgCall> &calls() const { return m_calls; }
    int pending() const { return int(m_answers.size()); }
    int unexpected() const { return m_unexpected; }
    QString lastText() const { return m_calls.isEmpty() ? QString() : m_calls.last().msg; }
    void clear();

private:
    QList<int> m_answers;
    QList<MessageDlgCall> m_calls;
    int m_unexpected = 0;
};
