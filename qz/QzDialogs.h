#pragma once

#include <QString>

class QWidget;

// Raises an error of the general class (Exception) with the message.
[[noreturn]] void RaiseMessage(const QString &message);
// A modal information box with an OK button, centred on the screen. A lone CR breaks a line, as it did in the
// original message boxes.
void ShowInfo(const QString &message);
// The same box, modal to parent's window, shown without waiting for it to be closed: returns at once, and the
// box frees itself once closed.
void OpenInfo(QWidget *parent, const QString &message);

// Height the window manager adds above and below a dialog (title bar and borders): the one measured once the
// window has been shown with a frame, otherwise an estimate by the window's font.
int AlturaMoldura(const QWidget *janela);
