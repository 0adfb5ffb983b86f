#!/usr/bin/python3
# What a listener who cannot see the screen hears: the real screen reader (Orca) on a private
# session bus, accessibility bus, X server and sound server, the real program driven with keys and
# the pointer through the X server (xdotool), and what Orca speaks read from its own debug log
# (its "SPEECH OUTPUT:" lines). One table: each row an action and what Orca must speak for it, in
# order. Every row prints what Orca said, quoted; the last line says how many rows passed.
#
# Environment (as CTest gives it): TELLORA_APP_BIN, TELLORA_SITE_BIN, TELLORA_SITE_ROOT.
# TELLORA_KEEP_WORK=1 keeps the private folder (Orca's whole log, the program's output).
import glob
import html
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'support'))
from screen_reader_session import (PYTHON, SUPPORT, Session, SetupError, SpeechLog,  # noqa: E402
                                   read_text)
from screen_reader_driver import Driver, steps  # noqa: E402

APP_NAME = 'tellora-brevilo'

# The rows marked page=True need the page's own content (its titles and links) in the
# accessibility tree. While the tree shows the page as an empty "document web" they are run and
# reported but expected to fail; they count as soon as the page has children there, or always with
# TELLORA_PAGE_ROWS_REQUIRED=1.
PAGE_ROWS_REQUIRED = os.environ.get('TELLORA_PAGE_ROWS_REQUIRED', '1') == '1'

QUIET_SECONDS = 10
# Past this many seconds from the start the remaining rows fail without running, so that the table
# and the summary are printed well inside CTest's limit (300 s) even when Orca stays mute.
ROWS_DEADLINE = 230
QUIET_MAX_EVENTS = 10


def skip(why):
    print('SKIP: ' + why)
    sys.exit(0)


def tools_or_skip():
    if not os.path.exists('/usr/bin/orca'):
        skip('orca is not installed')
    for tool in ('Xvfb', 'xdotool', 'dbus-run-session', 'speech-dispatcher', 'pulseaudio',
                 'espeak-ng', 'lame', 'gdbus'):
        if not shutil.which(tool):
            skip(tool + ' is not installed')
    for path in ('/usr/libexec/at-spi-bus-launcher', '/usr/libexec/at-spi2-registryd'):
        if not os.path.exists(path):
            skip(path + ' is not installed')
    if not (glob.glob('/usr/lib/speech-dispatcher-modules/sd_espeak-ng')
            or glob.glob('/usr/lib/*/speech-dispatcher-modules/sd_espeak-ng')):
        skip('speech-dispatcher-espeak-ng is not installed')
    if subprocess.run([PYTHON, '-c', 'import pyatspi'], capture_output=True).returncode != 0:
        skip('python3-pyatspi is not installed')


def pattern(item):
    return item if isinstance(item, re.Pattern) else re.compile(re.escape(item))


def matches(expected, said):
    """Each expected item (a text or a regular expression) in what was said, in this order."""
    text = '\n'.join(said)
    pos = 0
    for item in expected:
        m = pattern(item).search(text, pos)
        if not m:
            return False
        pos = m.end()
    return True


# Why Orca did not speak an event: the lines of its log that say so.
REASONS = re.compile(r'not active and showing|Ignoring|iconified|Not presenting|'
                     r'is not focused|locusOfFocus: None|Source != locusOfFocus|No focus')


class Row:
    def __init__(self, name, action, expect, page=False, timeout=4.0, check=None, forbid=(),
                 after=None):
        self.name, self.action, self.expect = name, action, expect
        self.page = page          # needs the page's content in the accessibility tree
        self.timeout = timeout
        self.check = check        # a check of its own instead of waiting for speech
        self.forbid = forbid      # what must not be said (texts or regular expressions)
        self.after = after        # once the speech has settled: () -> (ok, detail)
        self.said, self.passed, self.detail, self.reasons = [], False, '', []


def page_titles(root, paper):
    text = read_text(os.path.join(root, 'testate', paper + '.html'))
    found = re.findall(r'<a class="titolo" href="/Giornali/%s/(\w+)\.mp3">(.*?)</a>' % paper, text)
    return [(slug, html.unescape(title)) for slug, title in found]


def make_site(source_root, root):
    """The demo site, with one article long enough to listen to for a while (the second of La
    Voce di Valbrina) and one the site does not have (its sixth)."""
    shutil.copytree(source_root, root)
    paper = os.path.join(root, 'Giornali', 'vocevalbrina')
    text = ' '.join(['Oltre diecimila persone in piazza nel fine settimana per la festa della '
                     'castagna, un record per la valle e per i produttori.'] * 6)
    wav = root + '-long.wav'
    subprocess.run(['espeak-ng', '-v', 'it', '-w', wav, text], check=True, capture_output=True)
    subprocess.run(['lame', '--quiet', '-b', '48', '-m', 'm', wav,
                    os.path.join(paper, 'art02.mp3')], check=True, capture_output=True)
    os.remove(wav)
    os.remove(os.path.join(paper, 'art06.mp3'))


def count_events(session, seconds):
    """Starts the event listener for `seconds` and waits until it listens; returns its process,
    which prints its count when the time is over."""
    p = subprocess.Popen([PYTHON, os.path.join(SUPPORT, 'atspi_watch.py'), 'events', APP_NAME,
                          str(seconds)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=session.env, text=True, start_new_session=True)
    session.procs.append(('atspi-events', p))
    line = p.stdout.readline()
    if line.strip() != 'ready':
        raise SetupError('the event listener did not start: ' + line + p.stderr.read())
    return p


def page_in_tree(session):
    """Whether the page is in the accessibility tree (a "document web" with children), and what
    the tree shows."""
    try:
        r = session.run([PYTHON, os.path.join(SUPPORT, 'atspi_watch.py'), 'page', APP_NAME],
                        timeout=60)
        docs = json.loads(r.stdout.strip().splitlines()[-1])['documents']
    except (subprocess.TimeoutExpired, ValueError, IndexError, KeyError) as e:
        return False, 'could not look: %s' % e
    return any(n > 0 for n in docs), 'document web child counts: %s' % docs


# ---------------------------------------------------------------------------------------------

def the_table(s, d, speech, titles):
    """Action, then what Orca must speak for it, in order. Rows run one after the other: each
    starts where the one before it left the program."""
    t = dict(titles)  # slug -> title, La Voce di Valbrina
    n = re.compile

    def quiet_reading(row):
        listener = count_events(s, QUIET_SECONDS)
        mark = speech.mark()
        out, err = listener.communicate(timeout=QUIET_SECONDS + 30)
        said = [line for line in speech.since(mark)]
        try:
            result = json.loads(out.strip().splitlines()[-1])
        except (ValueError, IndexError):
            return said, False, 'the event listener gave no count: ' + err[-500:]
        total = result['total']
        by = '; '.join('%s %s "%s"' % (c, typ, name) for typ, name, c in result['by'][:8])
        # Quiet only counts while the reading goes on: the progress bar has moved.
        before, after = result['bars_before'], result['bars_after']
        moved = any(after.get(name, 0) > value for name, value in before.items())
        ok = total <= QUIET_MAX_EVENTS and not said and moved
        bar = 'moved' if moved else 'did NOT move: no reading went on'
        return said, ok, ('%d accessibility events in %d s (at most %d): %s; the bar %s (%s -> %s)'
                          % (total, QUIET_SECONDS, QUIET_MAX_EVENTS, by or 'none', bar, before,
                             after))

    full = ['Scelto %s: %d di 10 nella PlayList' % (t['art%02d' % i], i) for i in range(1, 11)]
    full.append('PlayList piena, 10 di 10: %s non aggiunto' % t['art11'])

    return [
        # -- the main window and its controls, in the order Tab goes --------------------------
        Row('window gets the focus (the playlist has it)', d.focus_window(),
            ['TELLORA Brevilo', 'PlayList', 'list']),
        Row('Tab: Guida rapida', d.keys('Tab'), ['Guida rapida', 'text']),
        Row('Tab: Quick guide', d.keys('Tab'), ['Quick guide', 'text']),
        Row('Tab: Leggi tutto', d.keys('Tab'), ['Leggi tutto', 'push button']),
        Row('Tab: StopCancTutto', d.keys('Tab'), ['StopCancTutto', 'push button']),
        Row('Tab: Prec', d.keys('Tab'), ['Prec', 'push button']),
        Row('Tab: Suc', d.keys('Tab'), ['Suc', 'push button']),
        Row('Tab: Pausa/Leggi', d.keys('Tab'), ['Pausa/Leggi', 'push button']),
        Row('Tab: Uscita', d.keys('Tab'), ['Uscita', 'push button']),
        Row('Tab: ?', d.keys('Tab'), ['? push button', 'Guida: F1']),
        Row('Tab: HomeGiornali', d.keys('Tab'), ['HomeGiornali', 'push button']),
        # -- the guide window --------------------------------------------------------------
        Row('F1: the guide window and its text', d.keys('F1'),
            ['FormGuida', 'Guida di TELLORA Brevilo', 'read only text', 'GUIDA: TELLORA BREVILO']),
        Row("Down in the guide's text: its next line", d.keys('Down'),
            ['SCEGLI LE NOTIZIE FRA I GIORNALI']),
        Row("Tab: the guide's Uscita", d.keys('Tab'), ['Uscita', 'push button']),
        Row("Space on the guide's Uscita, the main window back (HomeGiornali)",
            steps(d.keys('space'), d.until(lambda: not guide_shown(s), 'the guide to close'),
                  d.focus_window()),
            ['TELLORA Brevilo', 'HomeGiornali', 'push button']),
        # -- the page ----------------------------------------------------------------------
        Row('Tab: into the page, its document', d.keys('Tab'),
            ['Edicola TELLORA - Menu dei giornali', 'document web'], page=True),
        Row('Tab, Tab: a newspaper link in the page', d.keys('Tab', 'Tab'),
            ['La Voce di Valbrina', 'link'], page=True),
        Row('Return: the newspaper page loads', d.open_paper('vocevalbrina'),
            ['notification Pagina: La Voce di Valbrina'], page=True),
        # The way the README gives a listener: the paper, then at once the list of its titles.
        # The element Orca stood on went with the page before.
        Row('Ctrl+T as soon as the page is in: the titles, named and counted', d.keys('ctrl+t'),
            ['Titoli della pagina La Voce di Valbrina', 'List with %d items' % len(titles)]),
        Row('Ctrl+T again: the list closed, the keyboard back in the page, its document',
            d.keys('ctrl+t'), ['La Voce di Valbrina document web'], forbid=['Scelto']),
        # -- picking -----------------------------------------------------------------------
        Row('mouse pick: the pointer onto the first title', d.sweep_to_next_pick(),
            ['notification Scelto %s: 1 di 10 nella PlayList' % t['art01']]),
        Row('Tab pick: the title itself is spoken (Tab x4 from the top of the page)',
            d.keys('Tab', 'Tab', 'Tab', 'Tab'),
            [n(r'(?m)^(?!notification ).*%s' % re.escape(t['art02']))], page=True),
        Row('Tab pick: the pick is announced', None,
            ['notification Scelto %s: 2 di 10 nella PlayList' % t['art02']]),
        # -- the page's titles as a list of the window's own ----------------------------------
        Row("Ctrl+T: the page's titles, named and counted", d.keys('ctrl+t'),
            ['Titoli della pagina La Voce di Valbrina', 'List with %d items' % len(titles)]),
        Row('Down, Down: two titles spoken, nothing picked', d.keys('Down', 'Down'),
            ['%s, nella PlayList, sezione Ultime notizie' % t['art01'],
             '%s, nella PlayList' % t['art02']],
            forbid=['Scelto'], after=nothing_fetched(d)),
        Row('Enter on a title already picked: said so', d.keys('Return'),
            ['notification Già nella PlayList: %s' % t['art02']], after=nothing_fetched(d)),
        Row('Down, Enter: the title picked and announced', d.keys('Down', 'Return'),
            [n(r'(?m)^%s\.?$' % re.escape(t['art03'])),
             'notification Scelto %s: 3 di 10 nella PlayList' % t['art03']]),
        Row('Escape: the list closed, the keyboard back in the page, on its title',
            d.keys('Escape'), ['%s link' % t['art02']], forbid=['Scelto'],
            after=nothing_fetched(d)),
        # -- the playlist and its entries ----------------------------------------------------
        Row('click in Guida rapida, Shift+Tab: the playlist',
            steps(d.click(d.GUIDA_RAPIDA), speech.settle, d.keys('shift+Tab')),
            ['PlayList', 'List with 3 items']),
        Row('Down in the playlist: its second entry, by title', d.keys('Down'), [t['art02']]),
        Row('Up in the playlist: its first entry, by title', d.keys('Up'), [t['art01']]),
        # -- the reading -------------------------------------------------------------------
        # The arrows played the entry they chose, alone: the reading key pauses what is heard.
        Row('Ctrl+Space: the entry the arrows played pauses', d.keys('ctrl+space'),
            ['notification In pausa']),
        Row('Leggi tutto (pointer): the reading starts', d.click(d.LEGGI_TUTTO),
            ['notification Articolo 1 di 3: %s' % t['art01']]),
        Row('Suc (pointer): the next article starts', d.click(d.SUC),
            ['notification Articolo 2 di 3: %s' % t['art02']]),
        Row('Pausa/Leggi (pointer): paused', d.click(d.PAUSA_LEGGI), ['notification In pausa']),
        Row('Pausa/Leggi (pointer) again: resumed', d.click(d.PAUSA_LEGGI),
            ['notification Lettura ripresa']),
        # Before Ctrl+I: the line it shows goes back to the settings 10 s later, a change of
        # its own that is not the reading's.
        Row('%d s of reading, no input: Orca quiet, at most %d events'
            % (QUIET_SECONDS, QUIET_MAX_EVENTS), d.park, [], check=quiet_reading),
        Row('Ctrl+I: where the reading stands', d.keys('ctrl+i'),
            [n(r'notification %s; Articolo 2 di 3; \d+([.,]\d+)? %%; in lettura'
               % re.escape(t['art02']))]),
        Row('Ctrl++: a speed step', d.keys('ctrl+plus'), ['notification Velocità 1,25']),
        Row('Ctrl+T, Down, Enter while the reading runs: refused, StopCancTutto named',
            steps(d.keys('ctrl+t'), speech.settle, d.keys('Down'), speech.settle, d.keys('Return')),
            ['List with %d items' % len(titles),
             'notification Lettura in corso, %s non aggiunto: StopCancTutto' % t['art01']]),
        Row('Escape: the list closed, the keyboard back on Pausa/Leggi', d.keys('Escape'),
            ['Pausa/Leggi', 'push button']),
        Row('Ctrl+Right (Suc): the last article starts', d.keys('ctrl+Right'),
            ['notification Articolo 3 di 3: %s' % t['art03']]),
        Row('the last article ends: the end of the reading', None, ['notification Lettura finita'],
            timeout=20),
        Row('StopCancTutto (pointer): the list emptied', d.click(d.STOP),
            ['notification PlayList svuotata']),
        # -- a full list, then an article the site does not have ------------------------------
        Row('the pointer over every title: ten picks, the eleventh refused', d.sweep_all(),
            ['notification ' + x for x in full], timeout=10),
        Row('Ctrl+T, End, Enter with the list full: refused',
            steps(d.keys('ctrl+t'), speech.settle, d.keys('End'), speech.settle, d.keys('Return')),
            [titles[-1][1], 'notification PlayList piena, 10 di 10: %s non aggiunto' % titles[-1][1]]),
        Row('Escape: the list closed', d.keys('Escape'), ['StopCancTutto', 'push button']),
        Row('Ctrl+Space: the reading of the full list starts', d.keys('ctrl+space'),
            ['notification Articolo 1 di 10: %s' % t['art01']]),
    ] + [
        Row('Ctrl+Right: article %d' % i, d.keys('ctrl+Right'),
            ['notification Articolo %d di 10: %s' % (i, t['art%02d' % i])]) for i in (2, 3, 4, 5)
    ] + [
        Row('Ctrl+Right onto the article the site lacks: the error box', d.keys('ctrl+Right'),
            ['alert', 'Cannot open',
             'vocevalbrina/art06.mp3', 'file not found', 'OK push button'], timeout=15),
        Row('Return closes the box; the main window back',
            steps(d.keys('Return'), d.until(lambda: not error_box_shown(s), 'the box to close'),
                  d.focus_window()),
            ['TELLORA Brevilo']),
    ]


def nothing_fetched(d):
    """After a row: no article was asked of the site since the row began (nothing picked)."""
    box = {}

    def start():
        box['gets'] = d.site_log().count('GET /Giornali/')

    def after():
        gets = d.site_log().count('GET /Giornali/')
        if gets != box['gets']:
            return False, '%d article(s) fetched: something was picked' % (gets - box['gets'])
        return True, ''
    after.start = start
    return after


def visible_windows(s, name):
    r = s.run(['xdotool', 'search', '--onlyvisible', '--name', name])
    return [w for w in r.stdout.split() if w != s.window]


def guide_shown(s):
    return bool(visible_windows(s, 'FormGuida'))


def error_box_shown(s):
    return bool(visible_windows(s, '^%s$' % APP_NAME))


def run_rows(rows, speech, page_required, deadline, session):
    for i, row in enumerate(rows):
        mark = speech.mark() if row.action is not None or i == 0 else rows[i - 1].mark
        row.mark = mark
        ended = session.app.poll()
        if ended is not None:
            row.detail = 'not run: the program has ended (status %s)' % ended
        elif time.monotonic() > deadline:
            row.detail = "not run: the test's time ran out (the rows before it waited in vain)"
        else:
            try:
                if hasattr(row.after, 'start'):
                    row.after.start()
                if row.action is not None:
                    row.action()
                if row.check:
                    row.said, row.passed, row.detail = row.check(row)
            except SetupError as e:
                row.detail = str(e)
            if not row.check:
                end = time.monotonic() + (0 if row.detail else row.timeout)
                while time.monotonic() < end and not matches(row.expect, speech.since(mark)):
                    time.sleep(0.05)
                speech.settle()
                row.said = speech.since(mark)
                row.passed = matches(row.expect, row.said) and not row.detail
                said = '\n'.join(row.said)
                for item in row.forbid:
                    if pattern(item).search(said):
                        row.passed = False
                        row.detail = 'said what it must not: ' + (
                            item.pattern if isinstance(item, re.Pattern) else item)
                if row.after and row.passed:
                    row.passed, row.detail = row.after()
        if not row.passed:
            row.reasons = [line.strip() for line in speech.raw_since(mark) if REASONS.search(line)]
        counted = page_required or not row.page
        status = 'PASS' if row.passed else ('FAIL' if counted else 'XFAIL')
        print('[%s] %s' % (status, row.name), flush=True)
        if not row.passed:
            print('    expected, in order: %s' % ' | '.join(
                x.pattern if isinstance(x, re.Pattern) else x for x in row.expect))
            print('    Orca said: %s' % (quote(row.said) or '(nothing)'))
            if row.detail:
                print('    ' + row.detail)
            for reason in unique(row.reasons)[:8]:
                print('    log: ' + reason[:220])
            if not counted:
                print('    (expected to fail until the page is in the accessibility tree)')


def unique(items):
    seen, out = set(), []
    for x in items:
        key = re.sub(r'^\d+:\d+:\d+\.\d+ - ', '', x)
        if key not in seen:
            seen.add(key)
            out.append(x)
    return out


def quote(said):
    return ' / '.join("'%s'" % line for line in said)


def main():
    tools_or_skip()
    if os.environ.get('TELLORA_PRIVATE_BUS') != '1':
        # A session bus of our own: the accessibility bus, Orca and the program live on it.
        env = dict(os.environ, TELLORA_PRIVATE_BUS='1')
        os.execvpe('dbus-run-session', ['dbus-run-session', '--', PYTHON, os.path.abspath(__file__)]
                   + sys.argv[1:], env)

    app_bin = os.environ['TELLORA_APP_BIN']
    site_bin = os.environ['TELLORA_SITE_BIN']
    site_root = os.environ['TELLORA_SITE_ROOT']

    work = tempfile.mkdtemp(prefix='tellora-orca-')
    session = Session(work)

    def on_signal(signum, _frame):
        session.cleanup()
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    started = time.monotonic()
    rows = []
    try:
        root = os.path.join(work, 'site')
        make_site(site_root, root)
        titles = page_titles(root, 'vocevalbrina')
        if len(titles) < 11:
            raise SetupError('La Voce di Valbrina has %d titles, the test needs 11' % len(titles))
        session.start_x()
        session.start_sound()
        session.start_accessibility_bus()
        session.start_speech()
        session.start_orca()
        session.start_site(site_bin, root)
        speech = SpeechLog(session.orca_log)
        driver = Driver(session, speech)
        driver.park()
        session.start_app(app_bin)
        in_tree, tree_note = page_in_tree(session)
        print('the page in the accessibility tree at the start: %s (%s)'
              % ('yes' if in_tree else 'no', tree_note))
        page_required = PAGE_ROWS_REQUIRED or in_tree
        rows = the_table(session, driver, speech, titles)
        run_rows(rows, speech, page_required, started + ROWS_DEADLINE, session)
        # A page that reached the tree only later (a newspaper page, after use) counts as well.
        in_tree, tree_note = page_in_tree(session)
        print('the page in the accessibility tree at the end: %s (%s)'
              % ('yes' if in_tree else 'no', tree_note))
        page_required = page_required or in_tree
        if session.app.poll() is not None:
            print('--- the program ended (status %s) before the table did; its output (last lines):'
                  % session.app.returncode)
            print(read_text(session.path('app.log'))[-3000:])
    except SetupError as e:
        print('FAIL: ' + str(e))
        print('--- program output (last lines)')
        print(read_text(session.path('app.log'))[-2000:])
        session.cleanup()
        print('0 passed, 1 failed')
        return 1
    finally:
        session.cleanup()
        if os.environ.get('TELLORA_KEEP_WORK') == '1':
            print('work folder kept: ' + work)
        else:
            shutil.rmtree(work, ignore_errors=True)

    print()
    print('What Orca said, row by row:')
    for row in rows:
        status = 'PASS' if row.passed else ('FAIL' if (page_required or not row.page) else 'XFAIL')
        print('%-5s %s: %s' % (status, row.name, quote(row.said) or '(nothing)'))
        if row.check and row.detail:
            print('      ' + row.detail)
    passed = sum(1 for r in rows if r.passed)
    failed = sum(1 for r in rows if not r.passed and (page_required or not r.page))
    xfail = sum(1 for r in rows if not r.passed and not (page_required or not r.page))
    if xfail:
        print('%d rows wait for the page in the accessibility tree (expected to fail for now)'
              % xfail)
    print('took %.0f s' % (time.monotonic() - started))
    print('%d passed, %d failed' % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
