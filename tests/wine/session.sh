#!/bin/sh
# Runs one wine test in a session of its own: an X display of its own (every installer and the
# install UI need one), and at the end a wait until the prefix's wine server has shut down, so
# the wine helpers (services, the desktop window) started for this test end with it. Wine tests
# take turns (RESOURCE_LOCK wine_prefix), so no test meets helpers bound to another test's
# display or holding another test's output open.
#   session.sh <program> [<argument>...]
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c '"$@"; status=$?; wineserver -w; exit $status' session "$@"
