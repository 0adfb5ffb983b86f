# The program, the way a user reaches it: keys and the pointer through the X server (xdotool),
# for a screen-reader test. Each method gives an action, to be run when its row comes.
import time

from screen_reader_session import SetupError, read_text, wait_for


class Driver:
    # Where the window's controls are (the window opens at the screen's top-left corner).
    GUIDA_RAPIDA = (138, 55)
    LEGGI_TUTTO = (904, 21)
    SUC = (809, 53)
    PAUSA_LEGGI = (904, 53)
    STOP = (904, 85)
    OUTSIDE = (1270, 1010)  # beside the window: the pointer rests here when not in use
    TITLE_X = 60            # a column that crosses every article title of a newspaper page
    PAGE_TOP, PAGE_BOTTOM = 200, 740

    def __init__(self, session, speech):
        self.s, self.speech = session, speech
        self.sweep_y = self.PAGE_TOP

    def xdo(self, *args):
        r = self.s.run(['xdotool'] + [str(a) for a in args])
        if r.returncode != 0:
            raise SetupError('xdotool %s: %s' % (' '.join(map(str, args)), r.stderr.strip()))

    def keys(self, *keys):
        def act():
            for i, k in enumerate(keys):
                if i:
                    time.sleep(0.15)  # one key after the other, as fingers do
                self.xdo('key', '--clearmodifiers', k)
        return act

    def click(self, xy):
        def act():
            self.xdo('mousemove', xy[0], xy[1])
            self.xdo('click', 1)
            self.park()
        return act

    def park(self):
        self.xdo('mousemove', *self.OUTSIDE)

    def focus_window(self, wid=None):
        def act():
            self.xdo('windowfocus', wid or self.s.window)
        return act

    def until(self, condition, what, timeout=10):
        def act():
            wait_for(condition, timeout, what)
        return act

    def site_log(self):
        return read_text(self.s.site_log)

    def sweep_to_next_pick(self):
        """Moves the pointer down the titles' column until one more title is picked (its article
        is asked for) or the list refuses one (Orca says so)."""
        def picked():
            return self.site_log().count('GET /Giornali/') > gets or \
                any('PlayList piena' in line for line in self.speech.since(mark))

        def act():
            nonlocal gets, mark
            gets = self.site_log().count('GET /Giornali/')
            mark = self.speech.mark()
            # A page still loading (a slow build) answers no pointer yet: down the page again,
            # from the top (titles already listed are not picked twice), for a while.
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                while self.sweep_y < self.PAGE_BOTTOM:
                    self.sweep_y += 4
                    self.xdo('mousemove', self.TITLE_X, self.sweep_y)
                    end = time.monotonic() + 0.06
                    while time.monotonic() < end:
                        if picked():
                            self.park()
                            return
                        time.sleep(0.01)
                self.park()
                self.sweep_y = self.PAGE_TOP
            raise SetupError('no title was picked by the pointer')
        gets, mark = 0, None
        return act

    def sweep_all(self):
        """The pointer down over every title of the page, as a user choosing everything."""
        def act():
            y = self.PAGE_TOP
            while y < self.PAGE_BOTTOM:
                self.xdo('mousemove', self.TITLE_X, y)
                time.sleep(0.03)
                y += 6
            self.park()
        return act

    def open_paper(self, page):
        """Return on the focused link of the menu: the newspaper's page loads."""
        def act():
            before = self.site_log().count('GET /testate/%s.html 200' % page)
            self.xdo('key', 'Return')
            wait_for(lambda: self.site_log().count('GET /testate/%s.html 200' % page) > before, 15,
                     'the page of %s' % page)
            self.sweep_y = self.PAGE_TOP
        return act


def steps(*actions):
    """One action made of several, one after the other."""
    def act():
        for action in actions:
            action()
    return act
