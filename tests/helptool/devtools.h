#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// Headless Chromium driven through its DevTools protocol over a pipe (fd 3
// carries commands to the browser, fd 4 its answers, each message ending in
// a NUL byte): real page loads, clicks and key presses, nothing simulated.
class Chromium {
public:
    Chromium() = default;
    ~Chromium();
    Chromium(const Chromium &) = delete;
    Chromium &operator=(const Chromium &) = delete;

    // Starts the browser with an empty profile of its own and attaches to
    // its page. False with *error set when it cannot.
    bool start(QString *error);

    // One command; the result object, or an empty one with *error set.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, QString *error = nullptr);

    // Runs an expression in the page; its value as JSON-able variant.
    QVariant eval(const QString &expression);

    // Waits for the page at a URL ending in suffix to have loaded.
    bool waitForPage(const QString &suffix, int timeoutMs = 20000);

    // A left click at the middle of the first element matching selector.
    bool click(const QString &selector);
    void type(const QString &text);
    void pressEnter();
    bool screenshot(const QString &path);

    // Events seen so far (method names), such as Page.javascriptDialogOpening.
    QStringList events() const { return m_events; }
    // What the page reported as errors so far: exceptions, console.error,
    // failed loads and other log entries of level error.
    QStringList errors() const { return m_errors; }

private:
    bool send(const QJsonObject &message);
    bool readMessage(QJsonObject *message, int timeoutMs);
    void noteEvent(const QJsonObject &event);

    QTemporaryDir m_profile;
    pid_t m_pid = -1;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    QByteArray m_buffer;
    int m_nextId = 1;
    QString m_session;
    QStringList m_events;
    QStringList m_errors;
};
