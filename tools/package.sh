#!/usr/bin/env bash
# Packages the release this program carries.
#
#   tools/package.sh [deb] [check] [windows] [-- cmake options...]
#
#   deb      (the default) a Release build in build/package and its Debian
#            package kelvora-update-<release>_<version>_<arch>.deb there,
#            checked by lintian (any error fails the step)
#   check    unpacks that package into a temporary folder (never into the
#            machine) and runs the unpacked program's -help and -version
#   windows  build/windows-zip/kelvora-update-<release>-<version>-windows.zip:
#            build/windows/app/kelvora-update.exe, the user guide as text with
#            its screenshots and the manual page as HTML; skipped, with a
#            message, when the program is not built
#
# The release is the build's own: without options the built-in sample, or
#   tools/package.sh -- -DKELVORA_IMAGE_HEX=/path/release.hex \
#       -DKELVORA_IMAGE_NAME=REL-1.2.3 -DKELVORA_IMAGE_KIND=0xD723
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
unpacked=""
trap '[ -z "$unpacked" ] || rm -rf "$unpacked"' EXIT
steps=()
cmake_args=()
while [ $# -gt 0 ]; do
  case $1 in
    deb | check | windows) steps+=("$1") ;;
    --) shift; cmake_args=("$@"); break ;;
    *) echo "package: unknown step '$1'; the steps are deb, check and windows" >&2; exit 2 ;;
  esac
  shift
done
[ ${#steps[@]} -gt 0 ] || steps=(deb)

# The package name of a release, as cmake/Install.cmake makes it (ASCII only,
# as CMake's TOLOWER).
slug() { LC_ALL=C tr '[:upper:]' '[:lower:]' <<<"$1" | LC_ALL=C sed -E 's/[^a-z0-9.+-]+/-/g'; }
project_version() { sed -n 's/^project(kelvora-update VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt; }

build_deb() {
  tools/install-deps.sh
  # Debian's hardening flags; CMake reads CXXFLAGS and LDFLAGS when it
  # configures afresh.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  export CXXFLAGS LDFLAGS
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  echo "== configure $build"
  cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVORA_BUILD_TESTS=OFF \
    -DKELVORA_RELEASE_PACKAGE=ON -DKELVORA_WERROR=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    "${launcher[@]}" "${cmake_args[@]}" >/dev/null
  echo "== build"
  cmake --build "$build" --target kelvora-update
  echo "== package"
  rm -f "$build"/*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
  local deb
  deb=$(package_file)
  echo "package: $deb"
  dpkg-deb --field "$deb"
  echo "== lintian"
  lintian "$deb" || {
    echo "package: lintian found errors in $deb" >&2
    return 1
  }
  echo "lintian: no errors"
}

package_file() {
  local name
  name="kelvora-update-$(slug "$(cat "$build/release-name.txt")")"
  local files=("$build/${name}_"*.deb)
  [ -f "${files[0]}" ] || { echo "package: no package $name in $build; run tools/package.sh deb first" >&2; return 1; }
  echo "${files[0]}"
}

# The unpacked program must run from its own folder and name the release the
# package is named after.
check_deb() {
  local deb root name
  deb=$(package_file)
  unpacked=$(mktemp -d)
  root=$unpacked
  dpkg-deb -x "$deb" "$root"
  name=$(dpkg-deb --field "$deb" Package)
  local program="$root/usr/bin/$name"
  echo "== $program -help"
  "$program" -help
  echo "== $program -version"
  local version
  version=$("$program" -version)
  echo "$version"
  local release
  release=$(sed -n 's/^release \(.*\): kind .*/\1/p' <<<"$version")
  [ "kelvora-update-$(slug "$release")" = "$name" ] ||
    { echo "package: $name carries release '$release', which its name does not say" >&2; return 1; }
  [ -f "$root/usr/share/man/man1/$name.1.gz" ] || { echo "package: $name has no manual page" >&2; return 1; }
  [ -f "$root/usr/share/doc/$name/user-guide.md" ] || { echo "package: $name has no user guide" >&2; return 1; }
  echo "check: $name runs from an unpacked root and carries $release"
}

windows_zip() {
  local exe=build/windows/app/kelvora-update.exe
  if [ ! -f "$exe" ]; then
    echo "package: skipping the Windows zip: $exe is not built" \
      "(cmake --preset windows && cmake --build --preset windows builds it)."
    return 0
  fi
  local release=unknown
  [ -f build/windows/release-name.txt ] && release=$(cat build/windows/release-name.txt)
  local name out
  name="kelvora-update-$(slug "$release")-$(project_version)-windows"
  out=build/windows-zip
  rm -rf "${out:?}/$name" "$out/$name.zip"
  mkdir -p "$out/$name"
  cp "$exe" "$out/$name/"
  # The guide for users, not the developers' README; Windows' own editor
  # wants CR LF. Its screenshots stand beside it, where its links point.
  sed 's/$/\r/' docs/user-guide.md >"$out/$name/user-guide.txt"
  cp docs/*.png "$out/$name/"
  # The page as that build installs it (its footer names the version).
  local page=build/windows/man/kelvora-update.1
  [ -f "$page" ] || page=docs/kelvora-update.1
  groff -man -Thtml "$page" >"$out/$name/kelvora-update.html"
  (cd "$out" && zip -q -X -r "$name.zip" "$name")
  echo "package: $out/$name.zip"
  zip -sf "$out/$name.zip"
}

for step in "${steps[@]}"; do
  case $step in
    deb) build_deb ;;
    check) check_deb ;;
    windows) windows_zip ;;
  esac
done
