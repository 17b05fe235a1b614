#pragma once

#include "platform/messagedlg.h"

#include <QDialog>

class QKeyEvent;
class QPushButton;

namespace platform {

// The dialog behind MessageDlg: title and icon by type, text wrapped to half the
// screen width, buttons in kind order and centred. Enter presses the default
// button, Escape the cancel button, a button's letter (alone or with Alt)
// that button; the close box gives mrCancel, Help stays open.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                  QWidget *parent = nullptr);

    QPushButton *button(TMsgDlgBtn kind) const;
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *escapeButton() const { return m_escape; }

    static QString titleFor(TMsgDlgType type);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

public slots:
    void reject() override;

private:
    // The enabled button whose underlined letter the key typed, if any.
    QPushButton *buttonForLetter(const QKeyEvent *event) const;

    QPushButton *m_buttons[9] = {};
    QPushButton *m_default = nullptr;
    QPushButton *m_escape = nullptr;
};

} // namespace platform
