#include "shell/HelpText.h"

#include "shell/ArticleEntry.h"
#include "shell/SettingsKeys.h"
#include "shell/SiteOption.h"

#include <QStringList>
#include <algorithm>

namespace {

const WindowKey kWindowKeys[] = {
    {"Ctrl+Space", "\"Pausa/Leggi\" while an article of the reading is playing or paused, else \"Leggi tutto\"; "
                   "an entry heard alone (clicked in the playlist) it pauses and resumes itself"},
    {"Space", "the same, except in the page (it scrolls), in a quick guide (it types) and on a button (it presses "
              "that one)"},
    {"Ctrl+Right / Ctrl+Left", "\"Suc\" / \"Prec\""},
    {"Ctrl+Backspace", "\"StopCancTutto\": ends the reading and empties the playlist"},
    {"Ctrl+Q", "\"Uscita\": ends the program"},
    {"F1", "\"?\": the guide"},
    {"+ / -", "reading speed one step up / down (not in the page or a quick guide, where they type)"},
    {"Ctrl++ / Ctrl+-", "the same, everywhere"},
    {"Alt+Left / Alt+Right", "10 s back / forward in the article playing or paused"},
    {"Alt+Shift+Left / Alt+Shift+Right", "back to the start of the sentence heard (in its first second, of the one "
                                         "before) / on to the start of the next"},
    {"Ctrl+Delete", "takes the article being read out of the playlist; the next one is read at once (Delete on "
                    "it in the playlist does the same)"},
    {"Ctrl+D", "\"Fine dopo questo articolo\" on / off: the reading halts at the end of this article"},
    {"Ctrl+Up / Ctrl+Down", "volume 10 % up / down (0 to 150 %)"},
    {"Ctrl+I", "says, and shows, where the reading stands"},
    {"Ctrl+T", "the page's article titles as a list: the arrows move through it, Enter picks one, Escape closes it"},
    {"Delete", "in the playlist: takes the chosen entry out"},
    {"Alt+Up / Alt+Down", "in the playlist: moves the chosen entry one place up / down"},
    {"Menu / Shift+F10", "in the playlist: its menu (speeds, ending later, sentences, keeping the place), as a right click"},
    {"Tab / Shift+Tab", "in the page: an article's title reached this way joins the playlist, as if the mouse had "
                        "passed over it"},
};

constexpr int kWidth = 100;

// Two columns: `left` padded to `column`, `right` wrapped at kWidth under itself.
QString row(const QString& left, const QString& right, int column)
{
    QString out = QStringLiteral("  ") + left.leftJustified(column - 2);
    if (left.size() + 2 >= column) {
        out += QLatin1Char('\n');
        out += QString(column, QLatin1Char(' '));
    }
    int used = column;
    bool first = true;
    for (const QString& word : right.split(QLatin1Char(' '))) {
        if (!first && used + 1 + word.size() > kWidth) {
            out += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
            used = column;
            first = true;
        }
        if (!first) {
            out += QLatin1Char(' ');
            ++used;
        }
        out += word;
        used += int(word.size());
        first = false;
    }
    return out + QLatin1Char('\n');
}

}  // namespace

std::span<const WindowKey> windowKeys()
{
    return kWindowKeys;
}

QString startHelpText()
{
    const QString origin = QStringLiteral(TELLORA_SITE_ORIGIN);
    QString text = QStringLiteral(
        "Usage: tellora-brevilo [--site ORIGIN] [--print-site] [--version] [--help]\n"
        "\n"
        "Shows a news site; the articles you move the mouse over, or reach with Tab, join a\n"
        "playlist of up to %1 that \"Leggi tutto\" reads aloud. One program runs at a time: starting\n"
        "it again brings the running window to the front.\n"
        "\n").arg(kPlaylistCapacity);
    constexpr int kOptionColumn = 18;
    text += row(QStringLiteral("--site ORIGIN"),
                QStringLiteral("the site to read: http:// or https://, a host and an optional port, nothing else "
                               "(for example %1). Without it the program takes the environment variable %2, then the "
                               "key %3= of the settings file, then %1.")
                    .arg(origin, QLatin1String(kSiteEnvironmentVariable), QLatin1String(kSiteSettingsKey)),
                kOptionColumn);
    text += row(QStringLiteral("--print-site"), QStringLiteral("print the site the program would read, and exit"),
                kOptionColumn);
    text += row(QStringLiteral("-v, --version"), QStringLiteral("print the program's version, and exit"), kOptionColumn);
    text += row(QStringLiteral("-h, --help"), QStringLiteral("print this help, and exit"), kOptionColumn);
    text += QStringLiteral(
        "\n"
        "Qt's own options (-platform NAME, -display, -style ..., and everything after --webEngineArgs)\n"
        "are passed on to Qt. A bad origin, an unknown option or a stray argument is reported here\n"
        "and the program ends with status 2.\n"
        "\n"
        "Keys in the window:\n");
    int keyColumn = 0;
    for (const WindowKey& k : kWindowKeys)
        keyColumn = std::max(keyColumn, int(qstrlen(k.keys)) + 4);
    for (const WindowKey& k : kWindowKeys)
        text += row(QString::fromUtf8(k.keys), QString::fromUtf8(k.what), keyColumn);

    text += QStringLiteral("\nSettings file: %1\n(an INI file; these keys, under [General]):\n").arg(settingsFilePath());
    int settingColumn = 0;
    for (const SettingKey& s : settingKeys())
        settingColumn = std::max(settingColumn, int(qstrlen(s.key) + qstrlen(s.value)) + 5);
    for (const SettingKey& s : settingKeys())
        text += row(QStringLiteral("%1=%2").arg(QLatin1String(s.key), QLatin1String(s.value)),
                    QString::fromUtf8(s.help), settingColumn);
    text += QStringLiteral("\nWith restore=true the place is kept in %1.\n").arg(keptPlaceFilePath());
    return text;
}
