#!/usr/bin/env bash
# Installs the build under a prefix chosen at install time and checks what a
# Linux user meets: the program, its manual page (rendered by man), the
# completions (loaded by bash; zsh and fish read them when installed), and
# the D-Bus service and desktop files naming the installed program.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

[ -x "$prefix/bin/seekwright" ] || fail "no $prefix/bin/seekwright"

man_page=$(find "$prefix/share/man/man1" -name 'seekwright.1*' 2>/dev/null | head -1)
if [ -z "$man_page" ]; then
  fail "no manual page under $prefix/share/man/man1"
else
  rendered=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$man_page" 2>"$prefix/man.err")
  [ -s "$prefix/man.err" ] && fail "man -l warns: $(cat "$prefix/man.err")"
  grep -q 'SEEKWRIGHT(1)' <<<"$rendered" || fail "man -l renders no SEEKWRIGHT(1) header"
  # Every option the installed program's help lists is in the page.
  for option in $("$prefix/bin/seekwright" find --help | grep -oE -- '--(\[no-\])?[a-z0-9][a-z0-9-]*' | sort -u); do
    # --no-NAME, named in prose, is the page's --[no-]NAME.
    grep -qF -- "$option" <<<"$rendered" || grep -qF -- "--[no-]${option#--no-}" <<<"$rendered" ||
      fail "the manual page lacks $option"
  done
fi

# Every option the help lists is one the parser takes (--app is taken
# before the parser sees the options; --help ends the command after parsing).
# The value x may be refused as a value; the option must not be unknown.
while read -r option argument; do
  [ "$option" = --app ] && continue
  for spelling in "${option/\[no-\]/}" "${option/\[no-\]/no-}"; do
    args=(find --help "$spelling")
    [ -n "$argument" ] && args+=(x)
    if ! "$prefix/bin/seekwright" "${args[@]}" >/dev/null 2>"$prefix/parse.err"; then
      grep -q "option '$spelling' takes" "$prefix/parse.err" ||
        fail "seekwright ${args[*]}: $(cat "$prefix/parse.err")"
    fi
  done
done < <("$prefix/bin/seekwright" find --help |
         sed -nE 's/^  (-[a-z0-9], )?(--(\[no-\])?[a-z0-9-]+)( ([A-Z]+))?( .*)?$/\2 \5/p')

bash_file="$prefix/share/bash-completion/completions/seekwright"
if [ ! -f "$bash_file" ]; then
  fail "no bash completion at $bash_file"
else
  out=$(bash -c 'source "$1" && complete -p seekwright' _ "$bash_file" 2>&1)
  [ "$out" = "complete -F _seekwright seekwright" ] || fail "bash complete -p: $out"
  # The completion offers what the program takes.
  offered=$(bash -c 'source "$1"; COMP_WORDS=(seekwright find --no-hid); COMP_CWORD=2; _seekwright; echo "${COMPREPLY[*]}"' _ "$bash_file")
  [ "$offered" = "--no-hidden" ] || fail "bash completes --no-hid to '$offered'"
  offered=$(bash -c 'source "$1"; COMP_WORDS=(seekwright find --result ""); COMP_CWORD=3; _seekwright; echo "${COMPREPLY[*]}"' _ "$bash_file")
  [ "$offered" = "hfs posix name alias spec" ] || fail "bash completes --result with '$offered'"
fi

zsh_file="$prefix/share/zsh/site-functions/_seekwright"
[ -f "$zsh_file" ] || fail "no zsh completion at $zsh_file"
if command -v zsh >/dev/null && [ -f "$zsh_file" ]; then
  zsh -n "$zsh_file" || fail "zsh -n $zsh_file"
fi
fish_file="$prefix/share/fish/vendor_completions.d/seekwright.fish"
[ -f "$fish_file" ] || fail "no fish completion at $fish_file"
if command -v fish >/dev/null && [ -f "$fish_file" ]; then
  fish -n "$fish_file" || fail "fish -n $fish_file"
  out=$(fish -c "source '$fish_file'; complete -C 'seekwright find --prune-inv'" 2>&1)
  grep -q -- '^--prune-invisible' <<<"$out" || fail "fish completes --prune-inv to '$out'"
  out=$(cd "$prefix" && fish -c "source '$fish_file'; complete -C 'seekwright find --result '" | cut -f1 | sort | tr '\n' ' ')
  [ "$out" = "alias hfs name posix spec " ] || fail "fish completes --result with '$out'"
fi

service="$prefix/share/dbus-1/services/org.seekwright.Seekwright1.service"
desktop="$prefix/share/applications/org.seekwright.Seekwright1.desktop"
grep -qxF "Exec=$prefix/bin/seekwright app" "$service" 2>/dev/null ||
  fail "the service file does not name $prefix/bin/seekwright: $(grep Exec "$service" 2>&1)"
grep -qxF "Exec=$prefix/bin/seekwright app" "$desktop" 2>/dev/null ||
  fail "the desktop file does not name $prefix/bin/seekwright: $(grep Exec "$desktop" 2>&1)"

[ "$failures" -eq 0 ] && echo "installed under $prefix: all checks passed"
exit $((failures > 0))
