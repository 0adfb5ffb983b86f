#include "common/ReadingText.h"

#include "common/TelloraError.h"

#include <QLocale>
#include <cmath>

namespace {
// The same text, from the number printed with two decimals.
QString percentTextFromDigits(double percent)
{
    const double rounded = std::round(std::abs(percent) * 100.0) / 100.0;
    QString digits = QString::number(rounded, 'f', 2);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    QString integerPart = dot < 0 ? digits : digits.left(dot);
    const QString decimals = dot < 0 ? QString() : digits.mid(dot + 1);
    integerPart = integerPart.rightJustified(2, QLatin1Char('0'));

    QString text = integerPart;
    if (!decimals.isEmpty())
        text += QLocale().decimalPoint() + decimals;
    if (percent < 0 && rounded != 0)
        text.prepend(QLatin1Char('-'));
    return text + QStringLiteral(" %");
}
}  // namespace

QString progressPercentText(qint64 position, qint64 maximum)
{
    const double percent = maximum != 0 ? double(position) / double(maximum) * 100.0 : 0.0;
    // Two decimals, rounded half away from zero, then drop the zeros nobody needs to read.
    // Counted in hundredths: the text changes on nearly every progress tick.
    const double hundredths = std::round(std::abs(percent) * 100.0);
    if (!(hundredths < 1e12))  // not a percentage a bar shows (or not a number)
        return percentTextFromDigits(percent);
    const qint64 whole = qint64(hundredths) / 100;
    const int cents = int(qint64(hundredths) % 100);

    QString text;
    if (percent < 0 && hundredths != 0)
        text += QLatin1Char('-');
    if (whole < 10)
        text += QLatin1Char('0');
    text += QString::number(whole);
    if (cents != 0) {
        text += QLocale().decimalPoint();
        text += QLatin1Char(char('0' + cents / 10));
        if (cents % 10 != 0)
            text += QLatin1Char(char('0' + cents % 10));
    }
    return text + QStringLiteral(" %");
}

int captionToInt(const QString& caption)
{
    bool ok = false;
    const int value = caption.toInt(&ok, 10);
    if (!ok)
        throw TelloraError(QStringLiteral("'%1' is not a valid integer value").arg(caption));
    return value;
}
