#pragma once

#include <QFontMetrics>
#include <QRadioButton>
#include <QWidget>

// The width of a choice dialog's window by its layout: the group as wide as the widest item in the dialog's font
// + 90, at least 220, and 20 pixels each side of it. The title has no part in it.
inline int LarguraDaEscolha(const QWidget *dialogo)
{
    const QFontMetrics fm(dialogo->font());
    int maior = 0;
    for (const QRadioButton *r : dialogo->findChildren<QRadioButton *>())
        maior = qMax(maior, fm.horizontalAdvance(r->text()));
    return qMax(maior + 90, 220) + 40;
}
