/*
 * Hooks a responder into the message dialogs that takes queued answers oldest first.
 */
#include "scripteddialogs.h"

ScriptedDialogs::ScriptedDialogs()
{
    platform::setMessageDlgResponder([this](const MessageDlgCall &call) {
        m_calls << call;
        if (m_answers.isEmpty()) {
            ++m_unexpected;
            return int(mrCancel);
        }
        return m_answers.takeFirst();
    });
}

ScriptedDialogs::~ScriptedDialogs()
{
    // The responder captured this and must not outlive it.
    platform::setMessageDlgResponder({});
}

ScriptedDialogs &ScriptedDialogs::answer(int modalResult)
{
    m_answers << modalResult;
    return *this;
}

void ScriptedDialogs::clear()
{
    // Leftover answers would otherwise reach later dialogs.
    m_answers.clear();
    m_calls.clear();
    m_unexpected = 0;
}
