# bash completion of the Orv7WD programs                     -*- shell-script -*-
# Installed under each name. The options, their values and the option words
# come from the program's own --help, read at completion time; the ports of
# orv7-update from `orv7-update --list-ports` and the USB serial devices
# present. The desktop program takes no port: it is chosen in its window.

# The option table of `$1 --help`: one line per option, "--name VALUE" or
# "--name" (or "-name ..." for the toolkit's options of the desktop program);
# the option words of its usage line (cc:- ...) as "word WORD"; the kinds of
# messages (orv7-sim) as "kind KIND".
_orv7_help_table() {
  local line kinds=false re='^ +(-[A-Za-z], )?(--?[a-z0-9][a-z0-9-]*)( ([^ ]+))?( {2,}|$)'
  while IFS= read -r line; do
    if $kinds; then
      kinds=false
      for line in $line; do printf 'kind %s\n' "$line"; done
    elif [[ $line =~ $re ]]; then
      printf '%s %s\n' "${BASH_REMATCH[2]}" "${BASH_REMATCH[4]}"
    elif [[ $line == Usage:* ]]; then
      for line in $line; do
        line=${line#[}; line=${line%]}
        [[ $line =~ ^[a-z]+:[-+]$ ]] && printf 'word %s\n' "$line"
      done
    elif [[ $line == "KIND is one of:"* ]]; then
      kinds=true
    fi
  done < <("$1" --help 2>/dev/null)
}

# The serial ports: the USB serial adapters the updater lists, then the
# adapters' device files.
_orv7_ports() {
  "$1" --list-ports 2>/dev/null | while read -r port _; do printf '%s\n' "$port"; done
  compgen -G '/dev/ttyUSB*'
  compgen -G '/dev/ttyACM*'
}

_orv7_complete() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion -n := || return
  else
    # Without the bash-completion package: the word as typed, colons kept.
    cur=${COMP_LINE:0:COMP_POINT}
    cur=${cur##*[[:space:]]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    [[ $cur == *:* && $prev == : ]] && prev=${COMP_WORDS[COMP_CWORD - 3]}
    [[ $cur == *:* && $prev == "${cur%%:*}" ]] && prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  local program=${COMP_WORDS[0]}
  command -v -- "$program" >/dev/null 2>&1 || return
  local takes_ports=false
  [[ ${program##*/} == orv7-update ]] && takes_ports=true

  local table name value options=() words_=() kinds=() takes=""
  table=$(_orv7_help_table "$program")
  while read -r name value; do
    case $name in
      word) words_+=("$value") ;;
      kind) kinds+=("$value") ;;
      *) options+=("$name"); [[ -n $value ]] && takes+=" $name=$value" ;;
    esac
  done <<<"$table"

  local candidates=()
  if [[ $prev == -* && $takes == *" $prev="* ]]; then
    value=${takes#*" $prev="}
    value=${value%% *}
    case $value in
      FILE) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); compopt -o filenames 2>/dev/null ;;
      KIND*) mapfile -t COMPREPLY < <(compgen -W "${kinds[*]}" -- "$cur") ;;
      *) COMPREPLY=() ;;
    esac
    return
  fi
  if [[ $cur == -* ]]; then
    candidates=("${options[@]}")
  else
    candidates=("${words_[@]}")
    if $takes_ports; then
      mapfile -t -O ${#candidates[@]} candidates < <(_orv7_ports "$program")
    fi
  fi
  mapfile -t COMPREPLY < <(compgen -W "${candidates[*]}" -- "$cur")
  # Another port given by its path: the virtual logger's pseudo-terminal, say.
  if [[ ${#COMPREPLY[@]} -eq 0 ]] && $takes_ports && [[ $cur == /* || $cur == .* ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    compopt -o filenames 2>/dev/null
    return
  fi
  # The shell splits words at colons: complete only what follows the last one.
  if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local i
    for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"${cur%"${cur##*:}"}"}; done
  fi
}

complete -F _orv7_complete orv7-update orv7-update-gui orv7-sim
