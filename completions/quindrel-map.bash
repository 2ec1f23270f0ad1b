# bash completion for quindrel-map. The command itself says what may come
# next (quindrel-map __complete), in the user's language, so this never
# goes stale.
_quindrel_map() {
    local actual=${COMP_WORDS[COMP_CWORD]}
    local -a respuesta
    mapfile -t respuesta < <("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)
    COMPREPLY=()
    if [[ ${respuesta[0]} == archivos ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$actual")
        return
    fi
    local linea
    for linea in "${respuesta[@]:1}"; do
        COMPREPLY+=("${linea%%$'\t'*}")
    done
}
complete -F _quindrel_map quindrel-map
