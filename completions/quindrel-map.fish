# fish completion for quindrel-map. The command itself says what may come
# next (quindrel-map __complete), in the user's language, so this never
# goes stale.
function __quindrel_map_completar
    # The words as fish gives them, quotes undone; a leading ~ or ~/ is the
    # home folder, as fish expands it. fish completes the line up to the
    # cursor, so no words after it are seen.
    set -l antes (commandline -opc | string replace -r '^~(?=/|$)' -- $HOME)
    set -l actual (commandline -ct | string unescape)
    # --format=js is the option and the value being typed.
    set -l lugar $actual
    set -l prefijo
    if string match -q -- '--*=*' $actual
        set prefijo (string replace -r '=.*' '=' -- $actual)
        set lugar (string replace -r '=.*' '' -- $actual) (string replace -r '^[^=]*=' '' -- $actual)
    end
    set -l respuesta ($antes[1] __complete --at (math (count $antes) - 2 + (count $lugar)) \
        $antes[2..-1] $lugar 2>/dev/null)
    switch "$respuesta[1]"
        case archivos
            # fish's own file names, for the word as typed.
            complete -C"__quindrel_map_nombres "(commandline -ct)
        case carpetas
            __fish_complete_directories (commandline -ct)
        case '*'
            printf "$prefijo%s\n" $respuesta[2..-1]
    end
end
complete -c quindrel-map -f -a '(__quindrel_map_completar)'
