#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Lets a window laid out at fixed places grow: each anchored control keeps its
// distance to the edges it is anchored to when the window is made larger than
// the size its layout was drawn for. At that size, or smaller, every control
// stays exactly where it was placed.
class Anchoring : public QObject {
    Q_OBJECT
public:
    enum Edge {
        Left = 1,
        Top = 2,
        Right = 4,
        Bottom = 8,
        All = Left | Top | Right | Bottom,
    };
    Q_DECLARE_FLAGS(Edges, Edge)

    // window: the top-level widget whose growth beyond designed moves and
    // stretches the anchored controls.
    Anchoring(QWidget *window, QSize designed);

    // control's geometry now is its place at the designed size. With Left and
    // Right it grows by the window's extra width, with Right alone it moves by
    // it; likewise for Top and Bottom.
    void anchor(QWidget *control, Edges edges);

    // The place of a control of the given designed geometry in a window grown
    // by extra (never negative).
    static QRect placed(const QRect &designed, QSize current, Edges edges, QSize extra);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    struct Anchored {
        QWidget *control;
        QRect designed;
        Edges edges;
    };
    QWidget *m_window;
    QSize m_designed;
    QList<Anchored> m_anchored;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Anchoring::Edges)
