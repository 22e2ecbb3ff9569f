#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Installs only what is
# missing, so a second run costs nothing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev            # the window (Qt 6 Widgets)
  qt6-translations-l10n   # Qt's own dialog texts in Chinese
  qt6-charts-dev          # the statistics window's charts
  libqt6opengl6-dev       # needed by Qt Charts' CMake package, which does not depend on it
  qt6-svg-dev             # charts saved as SVG pictures
  poppler-utils           # the tests read the statistics report's PDF back (pdftotext, pdftoppm, pdffonts)
  libcurl4-openssl-dev    # HTTP client
  libpcre2-dev            # regular expressions (16-bit library)
  libxlsxwriter-dev       # Excel export
  libcli11-dev            # the command line's options (jobcollector-cli)
  nlohmann-json3-dev      # the search-result objects and search answers of the site's pages
  libssl-dev              # base64 bodies of browser archives (.har)
  zlib1g-dev              # libxlsxwriter links it; the tests unzip workbooks with it
  libgtest-dev libgmock-dev
  fonts-noto-cjk          # Chinese texts in the window (one font for Latin and Chinese)
  qt6-svg-dev             # the SVG icons of the buttons and menus
  python3 openssl curl    # local test servers and benchmark baselines
  xvfb xauth              # a display for screenshots of the window
  nginx                   # the local HTTPS site of the window benchmarks
  libsqlite3-dev sqlite3  # the crawl history (local file)
  libpq-dev               # the crawl history on a shared PostgreSQL server
  postgresql              # the tests' own throw-away PostgreSQL cluster
  openbox x11-utils       # the crawl benchmark's window manager under Xvfb, and xprop to see it ready
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
