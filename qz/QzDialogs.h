#pragma once

#include <QString>

// Raises an error of the general class (Exception) with the message.
[[noreturn]] void RaiseMessage(const QString &message);
// A modal information box with an OK button, centred on the screen. A lone CR breaks a line, as it did in the
// original message boxes.
void ShowInfo(const QString &message);
