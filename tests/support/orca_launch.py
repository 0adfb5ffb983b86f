#!/usr/bin/python3
# Runs Orca's own command-line entry with two changes for a private test session: the debug file
# is line-buffered, so that the test can read what Orca speaks while it runs, and other Orcas of
# this user elsewhere on the machine (other sessions, other tests) are not a reason to refuse to
# start. Nothing else of Orca is changed.
import builtins
import sys

ORCA = '/usr/bin/orca'
source = open(ORCA).read()
orca = {'__name__': 'orca_private', '__file__': ORCA}
exec(compile(source, ORCA, 'exec'), orca)
orca['otherOrcas'] = lambda: []


def line_buffered(file, mode='r', *args, **kwargs):
    if 'w' in mode and 'b' not in mode:
        kwargs.setdefault('buffering', 1)
    return builtins.open(file, mode, *args, **kwargs)


orca['open'] = line_buffered
sys.exit(orca['main']())
