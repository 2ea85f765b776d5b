#!/usr/bin/env bash
# Renews the screenshots of the user's guide (docs/*.png): the window tests
# take them on Qt's offscreen platform during whole updates against the
# emulator's device library; e2e.window_xvfb takes the whole screen of a
# virtual X display (it needs Xvfb, xdotool and imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target ui_qt_tests kelvora-update kelvora-loader-sim kelvora_release_hex
shots=build/default/tests/ui_qt/screenshots
rm -rf "$shots"
QT_QPA_PLATFORM=offscreen build/default/tests/ui_qt/ui_qt_tests --gtest_filter='WholeUpdate*' >/dev/null
mkdir -p docs
cp "$shots"/*.png docs/
ctest --preset default -R '^e2e\.window_xvfb$' --output-on-failure >/dev/null
cp build/default/tests/e2e/screenshots/window-xvfb.png docs/
ls docs/*.png
