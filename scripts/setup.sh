#!/usr/bin/env bash
# Installs what the project needs and builds the static Win32 dependencies.
# Safe to repeat: every step is skipped when its result is already there.
#
# The built dependencies live outside the clone, in
#   ${XDG_CACHE_HOME:-$HOME/.cache}/zelvan-installer/deps/<recipe stamp>
# and .deps in the clone is a link to that folder, so fresh clones (and CI) on the
# same machine reuse one build.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Bump when the recipe below changes, so a stale cache is not reused.
RECIPE=6
# JOBS limits the parallel builds, as it does for ./run.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

step() { printf '[setup] %s\n' "$*" >&2; }
fail() { printf '[setup] FAILED: %s\n' "$*" >&2; exit 1; }

packages=(
  # cross toolchain and Wine
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  wine wine32 libz-mingw-w64-dev
  # screens and pictures for window tests
  xvfb x11-utils xdotool x11-apps netpbm imagemagick fonts-wqy-microhei python3-pil
  # the end-to-end prefix runs in the product's users' locale (code page 936)
  locales
  # a compositor, so that pictures show the windows' translucent drop shadows blended
  xcompmgr
  # native build and tests
  cmake ninja-build pkg-config g++ libcurl4-openssl-dev zlib1g-dev libjsoncpp-dev
  libpugixml-dev libstb-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libssl-dev
  # the HTTPS test world: a private mount namespace (unshare, mount)
  util-linux mount
  # the proxy tests: a real HTTP proxy on loopback
  tinyproxy
  # the download tests: a web server that compresses what it serves
  nginx-light
  # fuzzing: clang with the libFuzzer runtime
  clang libclang-rt-14-dev
  # packing the skin, signing test packages, fetching sources
  7zip osslsigncode openssl dpkg-dev ca-certificates curl
  # squeezing the skin's images losslessly (tools/skin-art)
  zopfli
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing_packages() {
  local p out=()
  for p in "${packages[@]}"; do
    local q=$p
    [ "$p" = wine32 ] && q=wine32:i386
    dpkg-query -W -f='${Status}\n' "$q" 2>/dev/null | grep -q '^install ok installed$' || out+=("$p")
  done
  printf '%s\n' "${out[@]}"
}

ensure_sources() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    step "adding the i386 architecture (wine32)"
    as_root dpkg --add-architecture i386
  fi
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    step "adding a deb-src entry for apt-get source"
    as_root tee /etc/apt/sources.list.d/zelvan-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
}

apt_update() {
  step "apt-get update"
  # A source that cannot be reached must not stop us when Debian's own can be.
  as_root apt-get update -qq || step "apt-get update reported errors; going on with the lists it has"
}

install_packages() {
  mapfile -t need < <(missing_packages)
  if [ "${#need[@]}" -eq 0 ] || [ -z "${need[0]}" ]; then
    step "Debian packages: all present"
    return
  fi
  ensure_sources
  apt_update
  step "installing ${#need[@]} Debian packages: ${need[*]}"
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${need[@]}" \
    >/tmp/zelvan-apt.log 2>&1 || { tail -20 /tmp/zelvan-apt.log >&2; fail "apt-get install"; }
}

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/zelvan-installer/deps
deps=$cache_root/r$RECIPE
prefix=$deps/i686-w64-mingw32
src=$deps/src

fetch_source() {  # package name -> extracted folder under $src
  local pkg=$1 dir
  dir=$(find "$src" -maxdepth 1 -type d -name "$pkg-*" 2>/dev/null | head -1)
  if [ -z "$dir" ]; then
    step "fetching Debian source package $pkg"
    if ! apt-cache showsrc "$pkg" >/dev/null 2>&1 || [ -z "$(apt-cache showsrc "$pkg" 2>/dev/null)" ]; then
      ensure_sources; apt_update
    fi
    (cd "$src" && apt-get source -qq "$pkg" >"$src/$pkg.fetch.log" 2>&1) ||
      { tail -20 "$src/$pkg.fetch.log" >&2; fail "apt-get source $pkg"; }
    dir=$(find "$src" -maxdepth 1 -type d -name "$pkg-*" | head -1)
  fi
  [ -n "$dir" ] || fail "source of $pkg not found after fetching"
  printf '%s\n' "$dir"
}

cross_cmake() {  # name source-dir cmake-args...
  local name=$1 dir=$2; shift 2
  local bdir=$deps/build/$name
  step "building $name for i686-w64-mingw32"
  rm -rf "$bdir"
  cmake -S "$dir" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DBUILD_SHARED_LIBS=OFF "$@" >"$bdir.log" 2>&1 &&
  cmake --build "$bdir" -j "$jobs" >>"$bdir.log" 2>&1 &&
  cmake --install "$bdir" >>"$bdir.log" 2>&1 || { tail -30 "$bdir.log" >&2; fail "building $name (log: $bdir.log)"; }
}

build_deps() {
  if [ -f "$deps/.done" ]; then
    step "Win32 dependencies: cached in $deps"
    return
  fi
  mkdir -p "$src" "$prefix" "$deps/build"
  local curl_src jsoncpp_src pugixml_src httplib_src sevenzip_src
  curl_src=$(fetch_source curl)
  jsoncpp_src=$(fetch_source libjsoncpp)
  pugixml_src=$(fetch_source pugixml)
  httplib_src=$(fetch_source cpp-httplib)
  sevenzip_src=$(fetch_source 7zip)

  [ -f "$httplib_src/httplib.h" ] || fail "httplib.h missing in $httplib_src"
  [ -f "$sevenzip_src/C/7zArcIn.c" ] || fail "LZMA SDK C sources missing in $sevenzip_src/C"

  # Each function and object in its own section, so that the programs' link
  # (--gc-sections) drops what they do not call. GNU ld keeps every .eh_frame of a PE
  # program whole, and with it every function the frames describe: the C libraries get
  # no unwind tables (no C++ exception passes through them: a callback that threw would
  # end the program either way).
  local sections="-ffunction-sections -fdata-sections"
  local c_sections="$sections -fno-asynchronous-unwind-tables -fno-unwind-tables"
  # Only what the installer uses of libcurl: HTTP and HTTPS with Windows' own TLS, FILE
  # (the downloaders take "file:///" addresses), IPv6, HTTP proxies with Basic
  # authentication (net/server_trust.cpp). No other protocol, no cookies, HSTS, alt-svc,
  # DNS over HTTPS, .netrc, MIME forms, Digest, NTLM or Kerberos, and no zlib: every
  # transfer asks for the bytes as they are ("Accept-Encoding: identity"). Verbose strings
  # stay, for curl_easy_strerror in the logs. -O2 rather than the Release -O3: the same
  # download speed for less code.
  cross_cmake curl "$curl_src" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG $c_sections" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_STATICLIB=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_ZLIB=OFF -DENABLE_IPV6=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_TELNET=ON \
    -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_POP3=ON \
    -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_MQTT=ON \
    -DCURL_DISABLE_SMB=ON -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none \
    -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_DOH=ON \
    -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_CRYPTO_AUTH=ON -DCURL_DISABLE_NTLM=ON \
    -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_LIBCURL_OPTION=ON -DCURL_DISABLE_PROGRESS_METER=ON \
    -DCURL_DISABLE_PARSEDATE=ON -DCURL_DISABLE_SHUFFLE_DNS=ON
  # The parsers run once at start-up on small files: -Os.
  cross_cmake jsoncpp "$jsoncpp_src" -DCMAKE_CXX_FLAGS_RELEASE="-Os -DNDEBUG $sections" \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=ON -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF
  cross_cmake pugixml "$pugixml_src" -DCMAKE_CXX_FLAGS_RELEASE="-Os -DNDEBUG $sections" -DPUGIXML_BUILD_TESTS=OFF

  ln -sfn "$httplib_src" "$src/cpp-httplib"
  ln -sfn "$sevenzip_src" "$src/7zip"
  rm -rf "$deps/build"
  touch "$deps/.done"
  step "Win32 dependencies built into $deps"
}

# Wine takes its ANSI code page from the Unix locale, and only a locale that exists
# counts: the end-to-end prefix needs zh_CN.UTF-8 to run with code page 936.
ensure_locale() {
  if locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    step "locale zh_CN.UTF-8: present"
    return
  fi
  step "generating the locale zh_CN.UTF-8"
  as_root sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null || fail "locale-gen"
}

install_packages
ensure_locale
build_deps
ln -sfn "$deps" "$top/.deps"
step "ready (.deps -> $deps)"
