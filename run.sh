#!/bin/sh
# The README's first command: on a Debian machine that has nothing but this checkout, installs
# what is missing (make too; through apt-get, with sudo when not run as root), builds Velloquin
# and what it runs (no test program), and starts it on the desktop. Arguments go to make (for
# example JOBS=4). Ends with Velloquin's own status; 3 when it was built but not started, as no
# graphical session is open here.
set -e
cd "$(dirname "$0")"
sh scripts/install-deps
make program "$@"
# The build folder, as make takes it: from the environment or from an argument BUILD=...
build=${BUILD:-build}
for arg in "$@"; do
  case $arg in BUILD=*) build=${arg#BUILD=} ;; esac
done
exec sh scripts/start "$build"
