#!/usr/bin/env bash
# Renews the screenshots of the user's guide (docs/*.png): the window tests
# take them on Qt's offscreen platform during whole updates against the
# emulator's device library.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target ui_qt_tests
shots=build/default/tests/ui_qt/screenshots
rm -rf "$shots"
QT_QPA_PLATFORM=offscreen build/default/tests/ui_qt/ui_qt_tests --gtest_filter='WholeUpdate*' >/dev/null
mkdir -p docs
cp "$shots"/*.png docs/
ls docs/*.png
