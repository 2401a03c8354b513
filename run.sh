#!/bin/sh
# The README's first command: on a Debian machine that has nothing but this checkout, installs
# what is missing (make too; through apt-get, with sudo when not run as root), builds Velloquin
# and what it runs (no test program), and starts it on the desktop. Arguments go to make (for
# example JOBS=4).
set -e
cd "$(dirname "$0")"
sh scripts/install-deps
exec make run "$@"
