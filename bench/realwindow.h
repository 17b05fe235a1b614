#pragma once

// Timing in real windows: from an action to the first paint of a widget,
// which is when the user sees the result. Run under an X server.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QStringListModel>
#include <QWidget>

#include <functional>

namespace bench {

constexpr qint64 PaintTimeoutMs = 60000;

// Counts paints of a widget, so that a timing ends at the first paint after the action.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Milliseconds from the start of action to the first paint of w after it
// (at most PaintTimeoutMs; then painted, if given, is set false).
inline double untilPainted(QWidget *w, const std::function<void()> &action, bool *painted = nullptr)
{
    PaintCounter counter(w);
    QElapsedTimer t;
    t.start();
    action();
    while (counter.paints == 0 && t.elapsed() < PaintTimeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (painted)
        *painted = counter.paints > 0;
    return t.nsecsElapsed() / 1e6;
}

// Sets list up as a floor's bare list: uniform rows (the cheapest a long list
// is laid out in), the size and font of the form's list like, showing model,
// at the given place.
inline void bareListLike(QListView &list, QStringListModel &model, const QWidget *like, QPoint at)
{
    list.setUniformItemSizes(true);
    list.setFont(like->font());
    list.setModel(&model);
    list.resize(like->size());
    list.move(at);
}

} // namespace bench
