/*
 * Re-places a window's anchored controls at each of its resize events, computing from the geometry
 * recorded by anchor() and not from the last placement, so that repeated resizing adds up no
 * error.
 */
#include "widgets/anchoring.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

Anchoring::Anchoring(QWidget *window, QSize designed) : QObject(window), m_window(window), m_designed(designed)
{
    window->installEventFilter(this);
}

void Anchoring::anchor(QWidget *control, Edges edges)
{
    // The pointer is used at every later resize, so the control must live as long as the window
    // can be resized.
    m_anchored.append({control, control->geometry(), edges});
}

QRect Anchoring::placed(const QRect &designed, QSize current, Edges edges, QSize extra)
{
    // Designed 400 wide, a window of 450 gives dx = 50; one of 380 gives -20, taken as 0, so
    // nothing shrinks below its designed place.
    const int dx = std::max(0, extra.width());
    const int dy = std::max(0, extra.height());
    QRect r(designed.topLeft(), current);
    if (edges.testFlag(Right)) {
        if (edges.testFlag(Left))
            r.setWidth(designed.width() + dx);
        else
            r.moveLeft(designed.left() + dx);
    }
    if (edges.testFlag(Bottom)) {
        if (edges.testFlag(Top))
            r.setHeight(designed.height() + dy);
        else
            r.moveTop(designed.top() + dy);
    }
    return r;
}

void Anchoring::apply()
{
    const QSize extra = m_window->size() - m_designed;
    for (const Anchored &a : std::as_const(m_anchored)) {
        // A control that is moved only keeps the size it has now (a label
        // sized to its text); one that stretches takes its designed size plus
        // the growth.
        const QRect r = placed(a.designed, a.control->size(), a.edges, extra);
        if (a.control->geometry() != r)
            a.control->setGeometry(r);
    }
}

bool Anchoring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}
