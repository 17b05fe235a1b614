#pragma once

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace buttons {

// Empty when the button's caption fits inside its frame with the face the
// button actually uses; else what is cut off, for the failure message.
inline QString captionCut(const QPushButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    if (b->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect inside = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const int advance = b->fontMetrics().horizontalAdvance(b->text());
    if (advance <= inside.width())
        return QString();
    return QStringLiteral("%1 \"%2\": %3 pixels of text in %4 (%5)")
        .arg(b->objectName(), b->text())
        .arg(advance)
        .arg(inside.width())
        .arg(QFontInfo(b->font()).family());
}

} // namespace buttons
