#pragma once

#include <QString>
#include <cstdint>

// Kinds of value an in-house edit holds; the order is the controls' published order.
enum TQzDataType : uint8_t { dtCurrency, dtDate, dtDateTime, dtFloat, dtInteger, dtString, dtTime, dtShortTime };

// Where a caption or a linked control sits relative to its edit.
enum TQzPosition : uint8_t {
    poLeftTop,
    poLeftCenter,
    poLeftBottom,
    poRightTop,
    poRightCenter,
    poRightBottom,
    poTopLeft,
    poTopCenter,
    poTopRight,
    poBottomLeft,
    poBottomCenter,
    poBottomRight
};

// Text helpers. None of them keeps state or reads the regional settings, except AmountInWords (number
// separators).

// True when the text is not empty and every character is "0" to "9".
bool IsDigits(const QString &text);
// The characters "0" to "9" of the text, in order.
QString OnlyDigits(const QString &text);
// The text cut to n characters, or filled on the right with the character up to n.
QString PadRight(const QString &text, int n, QChar fill = QLatin1Char(' '));
// A text longer than n gives its first n characters; otherwise it is filled on the left up to n.
QString PadLeft(const QString &text, int n, QChar fill = QLatin1Char(' '));
QString IntToStrZero(int64_t value, int width);
QString StrZero(const QString &text, int width);
QString Spaces(int n);
QString Replicate(QChar c, int n);

// Takes the next token off the front of the text. False when the text is empty (token untouched); otherwise
// the token is everything before the first delimiter (all of it when there is none), and that part and the
// delimiter leave the text. Only characters up to 255 can be delimiters.
bool NextToken(QString &text, QString &token, const QString &delimiters);
bool NextToken(QString &text, QString &token, QChar delimiter);

// The next line of at most n characters, taken off the text: breaks at a CR, else at the last blank within
// n characters, else after n characters. Leading and trailing blanks and control characters are trimmed first.
QString NextLine(QString &text, int n);

// Accented Latin letters become their plain letter; everything else stays.
QString RemoveAccents(const QString &text);

// Number words in Brazilian Portuguese, upper case.
QString TensInWords(const QString &digits, int value);      // 0 to 99
QString HundredsInWords(const QString &digits, int value);  // 101 to 999, three digits
QString GroupInWords(const QString &group);                 // 0 to 999; raises EConvertError when not a number
// An amount with its currency names, e.g. (21.01, "REAL", "REAIS") gives "VINTE E UM REAIS, UM CENTAVO".
// Written as the amount prints with two decimals: one that prints as 0,00 is "ZERO" and the plural name.
// Raises EConvertError for a negative amount, one of a trillion or more, or one that is not a number.
QString AmountInWords(double amount, const QString &singular, const QString &plural);
