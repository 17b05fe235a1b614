#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

// The standard message dialog: kinds of message, kinds of button and results,
// numbered as the rest of the system expects them.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp };

// Dialog results.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                    mrNo = 7, mrAll = 8 };

// A set of button kinds.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> kinds)
    {
        for (TMsgDlgBtn k : kinds)
            include(k);
    }
    void include(TMsgDlgBtn k) { m_bits |= 1u << unsigned(k); }
    bool contains(TMsgDlgBtn k) const { return m_bits & (1u << unsigned(k)); }
    bool isEmpty() const { return m_bits == 0; }
    bool operator==(const TMsgDlgButtons &o) const { return m_bits == o.m_bits; }
    bool operator!=(const TMsgDlgButtons &o) const { return m_bits != o.m_bits; }

private:
    unsigned m_bits = 0;
};

// The modal result that pressing a button of this kind gives (mrNone for Help).
int modalResultFor(TMsgDlgBtn kind);

// One request to show a message dialog, as a test responder sees it.
struct MessageDlgCall {
    QString msg;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int helpCtx;
};

// Shows the message dialog and returns the result of the button that closed it;
// the close box gives mrCancel. After an end request it returns mrCancel unseen.
int MessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);

namespace platform {

// Test seam: while a responder is installed, MessageDlg shows nothing and
// returns what the responder answers. Pass an empty function to remove it.
using MessageDlgResponder = std::function<int(const MessageDlgCall &)>;
void setMessageDlgResponder(MessageDlgResponder responder);

// What the Help button does; by default nothing (there is no help topic system).
void setHelpTopicHandler(std::function<void(int helpCtx)> handler);

} // namespace platform
