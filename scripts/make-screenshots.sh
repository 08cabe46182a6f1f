#!/usr/bin/env bash
# Takes the screenshots that the package ships anew into assets/screenshots/: the demo, run without a
# display, records every window on a private X server, and of those the list and the expanded
# connection parameters dialog are kept, without the time stamps that would change them on every
# run.
set -euo pipefail
cd "$(dirname "$0")/.."
env -u DISPLAY ./scripts/demo.sh
shots=build-demo/screenshots
mkdir -p assets/screenshots
convert "$shots/3-viewer-unlocked.png" -strip assets/screenshots/list.png
convert "$shots/6-dialog-expanded.png" -strip assets/screenshots/dialog.png
ls -l assets/screenshots/
