# The private desktop a screen-reader test runs in: an X server, a sound server, the
# accessibility bus, speech-dispatcher with espeak-ng and Orca, every one of them started here, in
# a process group of its own, and ended by cleanup(); and Orca's speech, read from its debug log
# as it grows.
import os
import re
import shutil
import signal
import subprocess
import time

PYTHON = '/usr/bin/python3'  # Orca and pyatspi are Debian's, for Debian's Python
SUPPORT = os.path.dirname(os.path.abspath(__file__))


class SetupError(Exception):
    pass


def wait_for(condition, timeout, what, interval=0.05):
    """Polls condition() until it gives something true; raises SetupError after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise SetupError('gave up waiting (%.0f s) for %s' % (timeout, what))
        time.sleep(interval)


def read_text(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError:
        return ''


# ---------------------------------------------------------------------------------------------
# The private session: every process is ours, in a process group of its own, and ends with us.

class Session:
    def __init__(self, work):
        self.work = work
        self.procs = []  # (name, Popen), in the order started
        self.env = dict(os.environ)
        for key in ('QT_QPA_PLATFORM', 'WAYLAND_DISPLAY', 'NO_AT_BRIDGE', 'SPEECHD_ADDRESS',
                    'GTK_MODULES', 'SESSION_MANAGER'):
            self.env.pop(key, None)
        home = self.path('home')
        runtime = self.path('runtime')
        for d in (home, runtime, self.path('config'), self.path('data'), self.path('cache')):
            os.makedirs(d, exist_ok=True)
        os.chmod(runtime, 0o700)
        self.env.update({
            'HOME': home, 'XDG_RUNTIME_DIR': runtime, 'XDG_CONFIG_HOME': self.path('config'),
            'XDG_DATA_HOME': self.path('data'), 'XDG_CACHE_HOME': self.path('cache'),
            'PULSE_SERVER': 'unix:' + self.path('pulse', 'native'),
            'QTWEBENGINE_CHROMIUM_FLAGS': '--disable-gpu', 'GST_DEBUG': '0',
            'LANG': 'C.UTF-8',
        })
        if os.getuid() == 0:
            self.env['QTWEBENGINE_DISABLE_SANDBOX'] = '1'

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def start(self, name, argv, log=None, **kwargs):
        out = open(self.path(log or name + '.log'), 'w')
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             env=self.env, start_new_session=True, **kwargs)
        out.close()
        self.procs.append((name, p))
        return p

    def alive(self, p, name):
        if p.poll() is not None:
            output = read_text(self.path(name + '.log'))[-1500:]
            raise SetupError('%s ended (status %s): %s' % (name, p.returncode, output))

    def stop(self, p):
        if p.poll() is not None:
            return
        try:
            os.killpg(p.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(p.pid, signal.SIGKILL)  # what is left of its group (helpers it started)
        except ProcessLookupError:
            pass
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass

    def cleanup(self):
        for _, p in reversed(self.procs):
            self.stop(p)
        self.procs = []

    def run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, **kwargs)

    # -- the pieces, in the order a desktop starts them -------------------------------------

    def start_x(self):
        r, w = os.pipe()
        p = self.start('xvfb', ['Xvfb', '-displayfd', str(w), '-screen', '0', '1280x1024x24',
                                '-nolisten', 'tcp'], pass_fds=(w,))
        os.close(w)
        number = b''
        end = time.monotonic() + 20
        while not number.endswith(b'\n') and time.monotonic() < end:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            self.alive(p, 'xvfb')
            raise SetupError('Xvfb gave no display number')
        self.env['DISPLAY'] = ':' + number.decode().strip()
        wait_for(lambda: self.run(['xdotool', 'getmouselocation']).returncode == 0, 20,
                 'the X server')

    def start_sound(self):
        os.makedirs(self.path('pulse'), exist_ok=True)
        p = self.start('pulse', ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1',
                                 '--use-pid-file=no', '--disable-shm=yes',
                                 '-L', 'module-native-protocol-unix socket=%s auth-anonymous=1'
                                 % self.path('pulse', 'native'),
                                 '-L', 'module-null-sink sink_name=listener rate=16000 channels=1',
                                 '-L', 'module-always-sink'])
        wait_for(lambda: self.alive(p, 'pulse') or os.path.exists(self.path('pulse', 'native')),
                 20, 'the sound server')

    def start_accessibility_bus(self):
        p = self.start('atspi-bus', ['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'])
        ask = ['gdbus', 'call', '--session', '--dest', 'org.a11y.Bus', '--object-path',
               '/org/a11y/bus', '--method', 'org.a11y.Bus.GetAddress']
        wait_for(lambda: self.alive(p, 'atspi-bus') or self.run(ask).returncode == 0, 20,
                 'the accessibility bus')
        self.start('atspi-registry', ['/usr/libexec/at-spi2-registryd'])
        # What a desktop with a screen reader on says: programs then talk to the bus.
        for switch in ('IsEnabled', 'ScreenReaderEnabled'):
            r = self.run(['gdbus', 'call', '--session', '--dest', 'org.a11y.Bus', '--object-path',
                          '/org/a11y/bus', '--method', 'org.freedesktop.DBus.Properties.Set',
                          'org.a11y.Status', switch, '<true>'])
            if r.returncode != 0:
                raise SetupError('could not set %s: %s' % (switch, r.stderr))

    def start_speech(self):
        config = self.path('speechd')
        shutil.copytree('/etc/speech-dispatcher', config)
        with open(os.path.join(config, 'speechd.conf'), 'a') as f:
            f.write('\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\nAudioOutputMethod "pulse"\n')
        os.makedirs(self.path('speechd-log'), exist_ok=True)
        p = self.start('speechd', ['speech-dispatcher', '-s', '-t', '0', '-C', config,
                                   '-L', self.path('speechd-log')])
        sock = self.path('runtime', 'speech-dispatcher', 'speechd.sock')
        wait_for(lambda: self.alive(p, 'speechd') or os.path.exists(sock), 20, 'speech-dispatcher')

    def start_orca(self):
        os.makedirs(self.path('orca-prefs'), exist_ok=True)
        self.orca_log = self.path('orca-debug.log')
        p = self.start('orca', [PYTHON, os.path.join(SUPPORT, 'orca_launch.py'),
                                '-u', self.path('orca-prefs'), '--debug-file', self.orca_log])
        ready = "SPEECH OUTPUT: 'Screen reader on.'"
        wait_for(lambda: self.alive(p, 'orca') or ready in read_text(self.orca_log), 40,
                 'Orca to say "Screen reader on"')

    def start_site(self, site_bin, root):
        self.site_log = self.path('site.log')
        p = self.start('site', [site_bin, '--root', root, '--port', '0'])
        listening = re.compile(r'listening on (http://127\.0\.0\.1:\d+)')
        found = wait_for(lambda: self.alive(p, 'site') or listening.search(read_text(self.site_log)),
                         20, 'the site server')
        self.origin = found.group(1)

    def start_app(self, app_bin):
        self.app = self.start('app', [app_bin, '--site', self.origin])

        def window():
            self.alive(self.app, 'app')
            r = self.run(['xdotool', 'search', '--onlyvisible', '--name', 'TELLORA Brevilo'])
            ids = r.stdout.split()
            return ids[0] if ids else None
        self.window = wait_for(window, 60, "the program's window")
        wait_for(lambda: 'GET /page15tellora_menu_acc.html 200' in read_text(self.site_log), 30,
                 'the home page')


# ---------------------------------------------------------------------------------------------
# What Orca says: its debug log, read as it grows.

SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(\{[^{}]*\})?\s*$")


class SpeechLog:
    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ''
        self.lines = []  # everything Orca said, one utterance a line
        self.raw = []    # every line of its log

    def poll(self):
        try:
            with open(self.path, encoding='utf-8', errors='replace') as f:
                f.seek(self.offset)
                chunk = f.read()
                self.offset = f.tell()
        except OSError:
            return
        if not chunk:
            return
        text = self.partial + chunk
        parts = text.split('\n')
        self.partial = parts.pop()
        for line in parts:
            self.raw.append(line)
            m = SPEECH.search(line)
            if m:
                self.lines.append(m.group(1))

    def mark(self):
        self.poll()
        return len(self.lines), len(self.raw)

    def since(self, mark):
        self.poll()
        return self.lines[mark[0]:]

    def raw_since(self, mark):
        self.poll()
        return self.raw[mark[1]:]

    def settle(self, quiet=0.6, longest=3.0):
        """Waits until Orca has said nothing new for `quiet` seconds (at most `longest`)."""
        end = time.monotonic() + longest
        count, last = len(self.lines), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            self.poll()
            if len(self.lines) != count:
                count, last = len(self.lines), time.monotonic()
            elif time.monotonic() - last >= quiet:
                return
