# bash completion for quindrel-map, loaded by bash-completion. The command
# itself says what may come next (quindrel-map __complete), in the user's
# language, so this never goes stale.

# The word in REPLY as the command will get it: quotes and backslashes
# undone, a leading ~ or ~user expanded as bash expands it (%q keeps the
# rest literal for eval). Nothing else is expanded: completing runs nothing
# the user typed.
_quindrel_map_palabra() {
    local palabra=$1 comilla= c i
    if [[ $palabra == \~* ]]; then
        local resto=${palabra:1}
        eval "palabra=~${resto:+$(printf %q "$resto")}"
    fi
    REPLY=
    for ((i = 0; i < ${#palabra}; i++)); do
        c=${palabra:i:1}
        if [[ $comilla == "'" ]]; then
            [[ $c == "'" ]] && comilla= || REPLY+=$c
        elif [[ $comilla == '"' ]]; then
            if [[ $c == '"' ]]; then
                comilla=
            elif [[ $c == \\ && ${palabra:i+1:1} == [\$\`\"\\] ]]; then
                REPLY+=${palabra:i+1:1} && ((i++))
            else
                REPLY+=$c
            fi
        elif [[ $c == \\ ]]; then
            REPLY+=${palabra:i+1:1} && ((i++))
        elif [[ $c == [\'\"] ]]; then
            comilla=$c
        else
            REPLY+=$c
        fi
    done
}

_quindrel_map() {
    # Words rejoined where bash split them at = and :, as the command sees them.
    local -a palabras
    local cword
    _get_comp_words_by_ref -n =: -w palabras -i cword
    local cur=${palabras[cword]} REPLY i
    local -a dichas
    for ((i = 1; i < ${#palabras[@]}; i++)); do
        ((i == cword)) && continue
        _quindrel_map_palabra "${palabras[i]}"
        dichas+=("$REPLY")
    done
    # --format=js is the option and the value being typed.
    _quindrel_map_palabra "$cur"
    local actual=$REPLY
    local -a lugar=("$actual")
    if [[ $cur == --*=* ]]; then
        lugar=("${actual%%=*}" "${actual#*=}")
        actual=${actual#*=} cur=${cur#*=}
    fi
    local -a respuesta
    mapfile -t respuesta < <("${COMP_WORDS[0]}" __complete --at $((cword - 1 + ${#lugar[@]} - 1)) \
        "${dichas[@]:0:cword-1}" "${lugar[@]}" "${dichas[@]:cword-1}" 2>/dev/null)
    COMPREPLY=()
    case ${respuesta[0]} in
        archivos) _filedir; __ltrim_colon_completions "$cur" ;;
        carpetas) _filedir -d; __ltrim_colon_completions "$cur" ;;
        palabras)
            # What readline replaces is the word after its last = or :, inside
            # its opening quote, if any; it closes the quote itself.
            local texto=${COMP_WORDS[COMP_CWORD]} linea valor
            [[ $texto == [=:] ]] && texto=
            _quindrel_map_palabra "$texto"
            local corte=$((${#actual} - ${#REPLY}))
            for linea in "${respuesta[@]:1}"; do
                valor=${linea%%$'\t'*}
                valor=${valor:corte}
                case $texto in
                    \'*) ;;
                    \"*) valor=${valor//\\/\\\\} valor=${valor//\"/\\\"} valor=${valor//\$/\\\$} valor=${valor//\`/\\\`} ;;
                    *) [[ -z $valor ]] || printf -v valor %q "$valor" ;;
                esac
                COMPREPLY+=("$valor")
            done
            ;;
    esac
}
complete -F _quindrel_map quindrel-map
