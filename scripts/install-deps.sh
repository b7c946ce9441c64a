#!/usr/bin/env bash
# Installs the Debian packages of a role and of the roles before it:
#   scripts/install-deps.sh run    building and running Harvio (scripts/start.sh)
#   scripts/install-deps.sh test   and its tests (scripts/test.sh)
#   scripts/install-deps.sh bench  and its benchmarks (the README's Benchmarks)
# Idempotent: when every package is already installed, apt is asked nothing.
# No service of a package installed here is started or enabled at boot; a
# package that was installed before is left as it was.
set -euo pipefail

run_packages=(
  g++ cmake ninja-build pkg-config
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libfmt-dev
  libcpp-httplib-dev nlohmann-json3-dev libicu-dev libbrotli-dev brotli
  libwebkit2gtk-4.1-dev libgtk-3-dev libglib2.0-dev libdbusmenu-glib-dev
  # The page; its fonts draw the symbols it writes as text ("⏸", "✓") and
  # the monospace list's "Liberation Mono".
  nodejs npm fonts-symbola fonts-liberation
)
test_packages=(
  clang-format clang-tidy-19 clang-19 libclang-rt-19-dev
  googletest libgtest-dev libgmock-dev
  chromium xvfb imagemagick x11-utils xdotool dbus python3-gi desktop-file-utils
  python3-cryptography gir1.2-atspi-2.0 at-spi2-core
)
bench_packages=(nginx-light curl time aria2 wget)

role=${1:-}
case $role in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh run|test|bench" >&2
    exit 2
    ;;
esac

# installed_packages: the names of every installed package, one a line, sorted.
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort -u
}

# as_root COMMAND...: COMMAND as root; NAME=VALUE words before it are set for it
# (sudo's env_reset would drop them from the environment).
as_root() {
  if (($(id -u) == 0)); then
    env "$@"
  else
    sudo "$@"
  fi
}

before=$(installed_packages)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$before" || missing+=("$p")
done

# Keep a Node.js the machine already has; the scripts fetch one for the page
# when it is older than the page needs (scripts/page-node.sh).
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

# Services stay stopped during the install: invoke-rc.d and deb-systemd-invoke
# ask /usr/sbin/policy-rc.d, and 101 refuses every action. One the machine
# already had is put back afterwards.
policy=/usr/sbin/policy-rc.d
saved_policy=$policy.harvio-saved
scratch=$(mktemp -d)
finish() {
  rm -rf "$scratch"
  as_root rm -f "$policy"
  if as_root test -e "$saved_policy"; then
    as_root mv "$saved_policy" "$policy"
  fi
}
cat >"$scratch/policy-rc.d" <<'POLICY'
#!/bin/sh
# Left by install-deps.sh while it installs: no service starts.
exit 101
POLICY
trap finish EXIT
if as_root test -e "$policy"; then
  as_root mv "$policy" "$saved_policy"
fi
as_root install -m 0755 "$scratch/policy-rc.d" "$policy"

as_root DEBIAN_FRONTEND=noninteractive apt-get update -q
as_root DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"

# A unit that a package installed just now enabled at boot (a symbolic link
# of its name under /etc/systemd/system) is disabled again.
installed_packages >"$scratch/after"
new_packages=$(comm -13 - "$scratch/after" <<<"$before")
for p in $new_packages; do
  for unit in $(dpkg-query -L "$p" | grep -E '^/(usr/)?lib/systemd/system/[^/@]+\.(service|socket|timer)$' | xargs -r -n1 basename); do
    [[ -n $(find /etc/systemd/system -type l -name "$unit" -print -quit 2>/dev/null) ]] || continue
    if command -v systemctl >/dev/null 2>&1; then
      as_root systemctl disable --quiet "$unit"
    else
      as_root find /etc/systemd/system -type l -name "$unit" -delete
    fi
    echo "install-deps: $unit of $p is left disabled" >&2
  done
done
