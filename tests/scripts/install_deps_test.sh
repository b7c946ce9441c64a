#!/usr/bin/env bash
# scripts/install-deps.sh as a user with sudo, against fakes first on PATH: id
# says uid 1000, dpkg-query answers from a list of installed packages, and
# sudo writes each command it is given to a log instead of running it, so
# nothing is installed. Prints "ok NAME" or "not ok NAME" per case.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fakes=$scratch/bin
mkdir "$fakes"

printf '#!/bin/sh\necho 1000\n' >"$fakes/id"
cat >"$fakes/sudo" <<FAKE
#!/bin/sh
echo "\$*" >>"$scratch/sudo.log"
[ "\$1" != test ]
FAKE
cat >"$fakes/dpkg-query" <<FAKE
#!/usr/bin/env bash
# -W -f=FORMAT [PACKAGE]: the old per-package form, or every package.
if ((\$# == 3)); then
  grep -qxF "\$3" "$scratch/installed" && echo "install ok installed"
  exit
fi
sed 's/^/ii  /' "$scratch/installed"
FAKE
chmod +x "$fakes"/*

# run_install ROLE INSTALLED...: runs install-deps.sh ROLE on a machine holding INSTALLED.
run_install() {
  local role=$1
  shift
  printf '%s\n' "$@" >"$scratch/installed"
  rm -f "$scratch/sudo.log"
  touch "$scratch/sudo.log"
  PATH="$fakes:$PATH" bash "$repo/scripts/install-deps.sh" "$role" >/dev/null 2>&1
}

installed_apt_words() { grep -m1 ' apt-get install ' "$scratch/sudo.log"; }

case_start_installs_build_and_run_only() {
  run_install run && local line && line=$(installed_apt_words) &&
    [[ " $line " == *" g++ "* && " $line " == *" libwebkit2gtk-4.1-dev "* && " $line " == *" fonts-liberation "* ]] &&
    [[ " $line " != *" chromium "* && " $line " != *" googletest "* && " $line " != *" clang-19 "* && " $line " != *" nginx-light "* ]]
}

case_test_adds_the_test_tools_and_no_server() {
  run_install test g++ && local line && line=$(installed_apt_words) &&
    [[ " $line " == *" chromium "* && " $line " == *" clang-19 "* && " $line " == *" libclang-rt-19-dev "* && " $line " == *" cmake "* ]] &&
    [[ " $line " != *" g++ "* && " $line " != *" nginx-light "* && " $line " != *" curl "* ]]
}

case_bench_adds_nginx_with_services_refused() {
  run_install bench && local line && line=$(installed_apt_words) &&
    [[ " $line " == *" nginx-light "* && " $line " == *" aria2 "* && " $line " == *" wget "* && " $line " == *" time "* ]] &&
    grep -e '^install .*policy-rc.d$' -e ' apt-get install ' -e '^rm -f .*policy-rc.d$' "$scratch/sudo.log" >"$scratch/order" &&
    [[ $(sed -n 1p "$scratch/order") == *"install -m 0755 "*"/usr/sbin/policy-rc.d" ]] &&
    [[ $(sed -n 2p "$scratch/order") == *" apt-get install "* ]] &&
    [[ $(sed -n 3p "$scratch/order") == *"rm -f /usr/sbin/policy-rc.d" ]]
}

case_apt_is_non_interactive_through_sudo() {
  run_install run && [[ $(grep -c '^DEBIAN_FRONTEND=noninteractive apt-get ' "$scratch/sudo.log") -eq 2 ]] &&
    [[ $(grep -c 'apt-get' "$scratch/sudo.log") -eq 2 ]]
}

case_nothing_missing_asks_nothing() {
  eval "$(sed -n '/^run_packages=(/,/^bench_packages=/p' "$repo/scripts/install-deps.sh")"
  run_install run "${run_packages[@]}" && [[ ! -s $scratch/sudo.log ]]
}

case_no_role_is_refused() {
  run_install "" && return 1
  [[ ! -s $scratch/sudo.log ]]
}

failed=0
for name in start_installs_build_and_run_only test_adds_the_test_tools_and_no_server \
  bench_adds_nginx_with_services_refused apt_is_non_interactive_through_sudo \
  nothing_missing_asks_nothing no_role_is_refused; do
  if "case_$name"; then echo "ok $name"; else echo "not ok $name"; failed=1; fi
done
exit "$failed"
