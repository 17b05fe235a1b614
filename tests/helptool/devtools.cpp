/*
 * Runs a browser as a child process and talks to it in JSON messages over two pipes. start() forks
 * the process, finds its page and attaches to it; the session id it stores there is what sends
 * later commands to the page. The other public actions go through call(), which writes a command
 * with send() and then reads with readMessage() until the answer with the same id arrives. Events
 * that come in between go to noteEvent(), which fills the lists behind events() and errors().
 * Nothing reads the pipe in the background, so events are noted only while a call or waitForPage()
 * is running.
 */
#include "devtools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

Chromium::~Chromium()
{
    if (m_toBrowser >= 0)
        ::close(m_toBrowser);
    if (m_fromBrowser >= 0)
        ::close(m_fromBrowser);
    // Without a child m_pid is -1, and kill() with -1 would signal every process the user may
    // signal.
    if (m_pid > 0) {
        // With its pipe closed the browser ends by itself; the signal makes sure.
        ::kill(m_pid, SIGTERM);
        // Reaps the child, and does so before m_profile, destroyed after this body, removes the
        // folder the browser writes to.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

bool Chromium::start(QString *error)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (exe.isEmpty()) {
        *error = QStringLiteral("chromium is not installed (scripts/setup installs it)");
        return false;
    }
    if (!m_profile.isValid()) {
        *error = QStringLiteral("no temporary profile folder");
        return false;
    }
    // Index 0 is the read end and 1 the write end, so the browser gets commands[0] and answers[1].
    // Close-on-exec keeps our own ends out of the browser; if it held a copy of commands[1],
    // closing ours would never show it an end of input.
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
        *error = QStringLiteral("pipe: %1").arg(errno);
        return false;
    }
    QList<QByteArray> args{exe.toLocal8Bit(),
                           "--headless",
                           "--no-sandbox",
                           "--disable-gpu",
                           "--disable-background-networking",
                           "--disable-component-update",
                           "--disable-sync",
                           "--no-first-run",
                           "--no-default-browser-check",
                           "--remote-debugging-pipe",
                           "--window-size=1024,768",
                           "--user-data-dir=" + QFile::encodeName(m_profile.path()),
                           "about:blank"};
    // The pointers lead into the byte arrays of args, which must stay alive and unchanged until
    // execv; the closing null ends the list.
    QList<char *> argv;
    for (QByteArray &a : args)
        argv << a.data();
    argv << nullptr;
    const QByteArray log = QFile::encodeName(m_profile.path() + QStringLiteral("/browser.log"));

    m_pid = ::fork();
    if (m_pid == 0) {
        // Out of the way of fds 3 and 4 first, then into them (dup2 clears close-on-exec).
        const int in = ::fcntl(commands[0], F_DUPFD, 10);
        const int out = ::fcntl(answers[1], F_DUPFD, 10);
        ::dup2(in, 3);
        ::dup2(out, 4);
        // The browser's output goes to a log in the profile folder; if that cannot be opened, it
        // keeps the streams inherited from this process.
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    // Stored before the fork result is checked, so that the destructor closes both ends even when
    // there is no child.
    m_toBrowser = commands[1];
    m_fromBrowser = answers[0];
    if (m_pid < 0) {
        *error = QStringLiteral("fork failed");
        return false;
    }

    // m_session is still empty here, so this command addresses the browser itself and not a page.
    const QJsonObject targets = call(QStringLiteral("Target.getTargets"), {}, error);
    QString page;
    for (const QJsonValue &t : targets.value(QLatin1String("targetInfos")).toArray())
        if (t[QLatin1String("type")].toString() == QLatin1String("page"))
            page = t[QLatin1String("targetId")].toString();
    if (page.isEmpty()) {
        // An error already set by call() tells more than this one and is kept.
        if (error->isEmpty())
            *error = QStringLiteral("no page in the browser");
        return false;
    }
    // With flatten the page's messages share this pipe and are told apart by a sessionId at their
    // top level, which call() adds once m_session is set.
    const QJsonObject attached = call(QStringLiteral("Target.attachToTarget"),
                                      {{"targetId", page}, {"flatten", true}}, error);
    m_session = attached.value(QLatin1String("sessionId")).toString();
    if (m_session.isEmpty())
        return false;
    // The browser reports events of these domains only after they are enabled; noteEvent() depends
    // on the Runtime and Log ones for its errors.
    call(QStringLiteral("Page.enable"));
    call(QStringLiteral("Runtime.enable"));
    call(QStringLiteral("Log.enable"));
    return true;
}

bool Chromium::send(const QJsonObject &message)
{
    // The NUL can only be the end mark, since JSON text escapes control characters inside strings.
    const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
    qsizetype done = 0;
    // A pipe may take only part of a long message, so the rest is written from where the last
    // write stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_toBrowser, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Returns false on timeout, end of input or a read error and then leaves *message alone; a
// half-received message stays in m_buffer for the next call.
bool Chromium::readMessage(QJsonObject *message, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        // The buffer comes before the pipe, because one read can bring several messages: after
        // "A\0B\0C" this call returns A, the next B, and the one after waits for the rest of C.
        const qsizetype end = m_buffer.indexOf('\0');
        if (end >= 0) {
            *message = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            return true;
        }
        const int left = timeoutMs - int(t.elapsed());
        if (left <= 0)
            return false;
        pollfd p{m_fromBrowser, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::read(m_fromBrowser, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
    }
}

QJsonObject Chromium::call(const QString &method, const QJsonObject &params, QString *error)
{
    const int id = m_nextId++;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (!m_session.isEmpty())
        message.insert(QStringLiteral("sessionId"), m_session);
    if (!send(message)) {
        if (error)
            *error = QStringLiteral("the browser is gone");
        return {};
    }
    QJsonObject answer;
    // The 20 seconds start anew with each message, so a browser that keeps sending events extends
    // the wait.
    while (readMessage(&answer, 20000)) {
        if (answer.contains(QLatin1String("method"))) {
            noteEvent(answer);
            continue;
        }
        // An answer to an earlier call that had stopped waiting; taking it would hand the caller
        // the wrong result.
        if (answer.value(QLatin1String("id")).toInt() != id)
            continue;
        if (answer.contains(QLatin1String("error"))) {
            if (error)
                *error = method + QStringLiteral(": ") +
                         QString::fromUtf8(QJsonDocument(answer.value(QLatin1String("error")).toObject()).toJson());
            return {};
        }
        // Commands without a result also give an empty object, so only *error tells success from
        // failure.
        return answer.value(QLatin1String("result")).toObject();
    }
    if (error)
        *error = method + QStringLiteral(": no answer from the browser");
    return {};
}

void Chromium::noteEvent(const QJsonObject &event)
{
    const QString method = event.value(QLatin1String("method")).toString();
    const QJsonObject params = event.value(QLatin1String("params")).toObject();
    // Every event's name is kept, also of those that are no error.
    m_events << method;
    if (method == QLatin1String("Runtime.exceptionThrown")) {
        const QJsonObject d = params.value(QLatin1String("exceptionDetails")).toObject();
        m_errors << d.value(QLatin1String("text")).toString() + QLatin1Char(' ') +
                        d.value(QLatin1String("exception")).toObject().value(QLatin1String("description")).toString();
    } else if (method == QLatin1String("Runtime.consoleAPICalled") &&
               params.value(QLatin1String("type")).toString() == QLatin1String("error")) {
        m_errors << QString::fromUtf8(QJsonDocument(params.value(QLatin1String("args")).toArray()).toJson());
    } else if (method == QLatin1String("Log.entryAdded")) {
        const QJsonObject entry = params.value(QLatin1String("entry")).toObject();
        if (entry.value(QLatin1String("level")).toString() == QLatin1String("error"))
            m_errors << entry.value(QLatin1String("text")).toString() + QLatin1Char(' ') +
                            entry.value(QLatin1String("url")).toString();
    }
}

QVariant Chromium::eval(const QString &expression)
{
    // returnByValue asks for the value itself instead of a handle to an object in the page. A
    // failed call gives an invalid variant, which callers see as an empty string or map.
    const QJsonObject r = call(QStringLiteral("Runtime.evaluate"),
                               {{"expression", expression}, {"returnByValue", true}});
    return r.value(QLatin1String("result")).toObject().value(QLatin1String("value")).toVariant();
}

bool Chromium::waitForPage(const QString &suffix, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // While the page still loads this gives an empty string, which counts as not there yet, just
    // like a failed evaluation.
    const QString check = QStringLiteral("document.readyState === 'complete' ? location.href : ''");
    while (t.elapsed() < timeoutMs) {
        const QString href = eval(check).toString();
        // The slash makes suffix match whole path parts: "a.html" fits "/docs/a.html" but not
        // "/docs/data.html".
        if (!href.isEmpty() && href.endsWith(QLatin1Char('/') + suffix))
            return true;
        // Each evaluation is a round trip to the browser; let its page load in between.
        QJsonObject event;
        // No call is pending here, so a message without a method can only be a late answer and is
        // dropped; events must be noted or their errors would be lost.
        readMessage(&event, 50);
        if (event.contains(QLatin1String("method")))
            noteEvent(event);
    }
    return false;
}

bool Chromium::click(const QString &selector)
{
    // The selector becomes a JavaScript string literal by way of a JSON array without its
    // brackets: a[b="c"] turns into ["a[b=\"c\"]"] and then "a[b=\"c\"]", so quotes in it cannot
    // end the string early. No match gives null and thus an empty map.
    const QVariantMap box = eval(QStringLiteral("(function () { var e = document.querySelector(%1); if (!e) return null;"
                                                " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                                                " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
                                     .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)))
                                .toMap();
    if (box.isEmpty())
        return false;
    // Viewport coordinates, measured after scrolling: left 100 and width 40 give x = 120.
    const double x = box.value(QStringLiteral("x")).toDouble();
    const double y = box.value(QStringLiteral("y")).toDouble();
    for (const char *type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
        QJsonObject p{{"type", type}, {"x", x}, {"y", y}};
        // The move presses nothing; press and release need the button and a click count of 1 for
        // the page to see a click.
        if (qstrcmp(type, "mouseMoved") != 0) {
            p.insert(QStringLiteral("button"), QStringLiteral("left"));
            p.insert(QStringLiteral("clickCount"), 1);
        }
        QString error;
        call(QStringLiteral("Input.dispatchMouseEvent"), p, &error);
        if (!error.isEmpty())
            return false;
    }
    return true;
}

// Inserts the text at once into whatever has the focus, without key events, so a field has to be
// focused first, for example with click().
void Chromium::type(const QString &text)
{
    call(QStringLiteral("Input.insertText"), {{"text", text}});
}

void Chromium::pressEnter()
{
    // The carriage return as text makes the key press act as typed input, such as submitting a
    // form; the release carries none.
    const QJsonObject key{{"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}};
    QJsonObject down = key;
    down.insert(QStringLiteral("type"), QStringLiteral("keyDown"));
    call(QStringLiteral("Input.dispatchKeyEvent"), down);
    QJsonObject up = key;
    up.insert(QStringLiteral("type"), QStringLiteral("keyUp"));
    up.remove(QStringLiteral("text"));
    call(QStringLiteral("Input.dispatchKeyEvent"), up);
}

bool Chromium::screenshot(const QString &path)
{
    const QJsonObject r = call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}});
    const QByteArray png = QByteArray::fromBase64(r.value(QLatin1String("data")).toString().toLatin1());
    QFile f(path);
    // The checks run in order, so without image data the file is not opened and an existing one
    // stays as it was.
    return !png.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(png) == png.size();
}
